"""Names the game looks assets up by: subject lists, languages, sound names.

These mirror the game's own tables; the generator derives every file name from them.
"""

# Normal mode, the animal list and the Hard display names (same list, same order).
NORMAL = [
    "Antelope_c", "Bear_c", "Bee_c", "Bird_c", "Camel_c", "Cat_c", "Cow_c", "Crab_c",
    "Dinosaur_c", "Dog_c", "Dolphin_c", "Eagle_c", "Fish_c", "Fox_c", "Frog_c", "Giraffe_c",
    "Kangaroo_c", "Lion_c", "Monkey_c", "Octopus_c", "Owl_c", "Panda_c", "Parrot_c",
    "Penguins_c", "Pig_c", "Rhino_c", "Rooster_c", "SeaTurtle_c", "Shark_c", "Zebra_c",
    "Ant_c", "Buffalo_c", "Butterfly_c", "Rabbit_c", "Sheep_c", "Tiger_c",
]

EASY = [
    "Ant_r", "Antelope_r", "Bear_r", "Bee_r", "Bird_r", "Butterfly_r", "Camel_r", "Cat_r",
    "Crab_r", "Dog_r", "Dolphin_r", "Eagle_r", "Elephant_r", "Fish_r", "Fox_r", "Frog_r",
    "Horse_r", "Kangaroo_r", "Ladybug_r", "Lion_r", "Monkey_r", "Owl_r", "Parrot_r",
    "Penguins_r", "Rabbit_r", "SeaTurtle_r", "Shark_r", "Sheep_r", "Tiger_r", "Zebra_r",
    "Bat_r", "Buffalo_r", "Cow_r", "Dragonfly_r", "Goat_r", "Panda_r", "Rhino_r", "Spider_r",
]

# Hard mode: asset names (backgrounds, node files) and silhouette names differ in a few places.
HARD_DISPLAY = list(NORMAL)
HARD_ASSET = list(NORMAL)
HARD_ASSET[7] = "Krab_c"
HARD_ASSET[14] = "Frog"
HARD_ASSET[23] = "Peguin_c"
HARD_ASSET[26] = "Rooter_c"
HARD_SHADOW = list(NORMAL)
HARD_SHADOW[22] = "vet"

# Sound names the loading scene preloads from Music/CarSound (spelled as the files are).
PRELOAD_SOUNDS = [
    "ANT", "ANTELOPE", "BEAR", "BEE", "BIRD", "BUTTERFLY", "CAMEL", "CAT", "COW", "CRAB",
    "DINOSAUR", "DOG", "DOPHIL", "EAGLE", "ELEPHANT", "FISH", "FOX", "FROG", "GIRAFFE",
    "HORSE", "KANGAROO", "LION", "MONKEY", "OWL", "PANDA", "PARROT", "PENGUINS", "PIG",
    "RABBIT", "RHINO", "ROOSTER", "SEATURTLE", "SHEEP", "TIGER", "ZEBRA",
]


def upper_name(subject):
    """Subject name up to its first '_', upper-cased ("SeaTurtle_c" -> "SEATURTLE")."""
    return subject.split("_", 1)[0].upper()


# Every upper-case name shown as a label or spoken (Normal, Easy and Hard lists).
ANIMALS = sorted({upper_name(n) for n in NORMAL + EASY + HARD_DISPLAY})
# Animal sounds: every played name plus the preload spellings.
CAR_SOUNDS = sorted(set(ANIMALS) | set(PRELOAD_SOUNDS))
# The preload name "DOPHIL" is the dolphin.
SOUND_ALIAS = {"DOPHIL": "DOLPHIN"}

# code, table file, speaker folder, espeak voice, script group (font family)
LANGUAGES = [
    ("en", "en", "english", "en-us", "latin"),
    ("fr", "fr", "french", "fr-fr", "latin"),
    ("de", "ge", "german", "de", "latin"),
    ("pt", "pt", "potu", "pt-br", "latin"),
    ("es", "sp", "spanish", "es", "latin"),
    ("nl", "nl", "netherland", "nl", "latin"),
    ("vi", "vi", "vietnam", "vi", "latin"),
    ("id", "id", "indo", "id", "latin"),
    ("ru", "ru", "russian", "ru", "ru"),
    ("tr", "tk", "turkey", "tr", "tk"),
    ("jp", "jp", "japan", "ja", "jp"),
    ("ko", "kr", "korea", "ko", "kr"),
    ("cn", "cn", "china", "cmn", "cn"),
    ("th", "th", "thai", "th", "th"),
]

SCRIPTS = ["latin", "ru", "tk", "jp", "kr", "cn", "th"]
CAPTION_LEVELS = ["easy", "nomal", "hard", "hardest"]


def caption_font_names():
    """The 28 level-caption font names ("latinHome/latin_easy", ...)."""
    return [f"{s}Home/{s}_{lv}" for s in SCRIPTS for lv in CAPTION_LEVELS]


def languages_of_script(script):
    return [l for l in LANGUAGES if l[4] == script]


# Language chooser buttons (picture file stem, stored code, label shown on the button).
CHOOSER = [
    ("english", "en", "English", "\U0001F1EC\U0001F1E7"),
    ("fran", "fr", "Français", "\U0001F1EB\U0001F1F7"),
    ("germany", "de", "Deutsch", "\U0001F1E9\U0001F1EA"),
    ("potu", "pt", "Português", "\U0001F1F5\U0001F1F9"),
    ("spain", "es", "Español", "\U0001F1EA\U0001F1F8"),
    ("netherland", "nl", "Nederlands", "\U0001F1F3\U0001F1F1"),
    ("russia", "ru", "Русский", "\U0001F1F7\U0001F1FA"),
    ("turkey", "tr", "Türkçe", "\U0001F1F9\U0001F1F7"),
    ("japan", "jp", "日本語", "\U0001F1EF\U0001F1F5"),
    ("korea", "ko", "한국어", "\U0001F1F0\U0001F1F7"),
    ("china", "cn", "中文", "\U0001F1E8\U0001F1F3"),
    ("vietnam", "vi", "Tiếng Việt", "\U0001F1FB\U0001F1F3"),
    ("indo", "id", "Bahasa Indonesia", "\U0001F1EE\U0001F1E9"),
    ("thailan", "th", "ภาษาไทย", "\U0001F1F9\U0001F1ED"),
]

# Emoji drawn for each animal (the closest one where no exact emoji exists).
EMOJI = {
    "ANT": "\U0001F41C", "ANTELOPE": "\U0001F98C", "BAT": "\U0001F987", "BEAR": "\U0001F43B",
    "BEE": "\U0001F41D", "BIRD": "\U0001F426", "BUFFALO": "\U0001F403",
    "BUTTERFLY": "\U0001F98B", "CAMEL": "\U0001F42B", "CAT": "\U0001F408", "COW": "\U0001F404",
    "CRAB": "\U0001F980", "DINOSAUR": "\U0001F995", "DOG": "\U0001F415",
    "DOLPHIN": "\U0001F42C", "DRAGONFLY": None, "EAGLE": "\U0001F985",
    "ELEPHANT": "\U0001F418", "FISH": "\U0001F420", "FOX": "\U0001F98A", "FROG": "\U0001F438",
    "GIRAFFE": "\U0001F992", "GOAT": "\U0001F410", "HORSE": "\U0001F40E",
    "KANGAROO": "\U0001F998", "LADYBUG": "\U0001F41E", "LION": "\U0001F981",
    "MONKEY": "\U0001F412", "OCTOPUS": "\U0001F419", "OWL": "\U0001F989", "PANDA": "\U0001F43C",
    "PARROT": "\U0001F99C", "PENGUINS": "\U0001F427", "PIG": "\U0001F416",
    "RABBIT": "\U0001F407", "RHINO": "\U0001F98F", "ROOSTER": "\U0001F413",
    "SEATURTLE": "\U0001F422", "SHARK": "\U0001F988", "SHEEP": "\U0001F411",
    "SPIDER": "\U0001F577\uFE0F", "TIGER": "\U0001F405", "ZEBRA": "\U0001F993",
}

# Habitat drawn behind each animal.
HABITAT = {
    "ANT": "meadow", "ANTELOPE": "savanna", "BAT": "night", "BEAR": "forest", "BEE": "meadow",
    "BIRD": "sky", "BUFFALO": "savanna", "BUTTERFLY": "meadow", "CAMEL": "desert",
    "CAT": "farm", "COW": "farm", "CRAB": "beach", "DINOSAUR": "jungle", "DOG": "farm",
    "DOLPHIN": "sea", "DRAGONFLY": "pond", "EAGLE": "mountain", "ELEPHANT": "savanna",
    "FISH": "sea", "FOX": "forest", "FROG": "pond", "GIRAFFE": "savanna", "GOAT": "mountain",
    "HORSE": "farm", "KANGAROO": "desert", "LADYBUG": "meadow", "LION": "savanna",
    "MONKEY": "jungle", "OCTOPUS": "sea", "OWL": "night", "PANDA": "bamboo",
    "PARROT": "jungle", "PENGUINS": "ice", "PIG": "farm", "RABBIT": "meadow",
    "RHINO": "savanna", "ROOSTER": "farm", "SEATURTLE": "sea", "SHARK": "sea", "SHEEP": "farm",
    "SPIDER": "forest", "TIGER": "jungle", "ZEBRA": "savanna",
}

# Celebration frames: animals in the eggs / on the bubbles.
CELEBRATION_FACES = ["\U0001F436", "\U0001F431", "\U0001F42D", "\U0001F439", "\U0001F430",
                     "\U0001F98A", "\U0001F43B", "\U0001F43C", "\U0001F428", "\U0001F42F",
                     "\U0001F981", "\U0001F42E", "\U0001F437"]
CELEBRATION_BODIES = ["\U0001F418", "\U0001F992", "\U0001F412", "\U0001F427", "\U0001F422",
                      "\U0001F984", "\U0001F42C", "\U0001F989", "\U0001F99C", "\U0001F993",
                      "\U0001F40C", "\U0001F986", "\U0001F425"]

# Cross-promotion entries: (NAME, URL, WEIGH, LINK_ANDROID, LINK_IOS, emoji, colour)
MORE_GAMES = [
    ("ColoringZoo", "coloring_zoo", 60, "com.example.kids.coloringzoo", "1000000001",
     "\U0001F3A8", (255, 122, 89)),
    ("DinoWorld", "dino_world", 50, "com.example.kids.dinoworld", "1000000002",
     "\U0001F996", (98, 190, 90)),
    ("SeaFriends", "sea_friends", 45, "com.example.kids.seafriends", "1000000003",
     "\U0001F433", (70, 160, 235)),
    ("FarmFun", "farm_fun", 35, "com.example.kids.farmfun", "1000000004",
     "\U0001F69C", (240, 180, 50)),
    ("SpaceKids", "space_kids", 30, "com.example.kids.spacekids", "1000000005",
     "\U0001F680", (120, 100, 220)),
    ("PianoPets", "piano_pets", 20, "com.example.kids.pianopets", "1000000006",
     "\U0001F3B9", (235, 90, 160)),
    ("CarRace", "car_race", 12, "com.example.kids.carrace", "1000000007",
     "\U0001F697", (230, 70, 70)),
    ("BakeryShop", "bakery_shop", 5, "com.example.kids.bakeryshop", "1000000008",
     "\U0001F9C1", (250, 150, 190)),
]
