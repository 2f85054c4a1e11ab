"""String tables: Language/<table>.json (animal names, level names, parental gate and its wait) and
Language/infoGame.json (the texts of the information popup)."""

import json
import unicodedata

import common
import names

_LINE_KEYS = ["ANT", "ANTELOPE", "BAT", "BEAR", "BEE", "BIRD", "BUFFALO", "BUTTERFLY", "CAMEL",
        "CAT", "COW", "CRAB", "DINOSAUR", "DOG", "DOLPHIN", "DRAGONFLY", "EAGLE", "ELEPHANT",
        "FISH", "FOX", "FROG", "GIRAFFE", "GOAT", "HORSE", "KANGAROO", "LADYBUG", "LION",
        "MONKEY", "OCTOPUS", "OWL", "PANDA", "PARROT", "PENGUINS", "PIG", "RABBIT", "RHINO",
        "ROOSTER", "SEATURTLE", "SHARK", "SHEEP", "SPIDER", "TIGER", "ZEBRA",
        "EASY", "NORMAL", "HARD", "HARDEST", "PARENT_GATE"]
KEYS = _LINE_KEYS + ["COMING_SOON", "TURN_DEVICE", "PARENT_GATE_WAIT"]

# One line per language, values in the order of KEYS, separated by "|". Level names of two
# words are written on two lines so that they fit on their level buttons.
_TABLES = {
    "en": "Ant|Antelope|Bat|Bear|Bee|Bird|Buffalo|Butterfly|Camel|Cat|Cow|Crab|Dinosaur|Dog|"
          "Dolphin|Dragonfly|Eagle|Elephant|Fish|Fox|Frog|Giraffe|Goat|Horse|Kangaroo|Ladybug|"
          "Lion|Monkey|Octopus|Owl|Panda|Parrot|Penguin|Pig|Rabbit|Rhino|Rooster|Sea Turtle|"
          "Shark|Sheep|Spider|Tiger|Zebra|Easy|Normal|Hard|Hardest|Ask a grown-up",
    "fr": "Fourmi|Antilope|Chauve-souris|Ours|Abeille|Oiseau|Buffle|Papillon|Chameau|Chat|"
          "Vache|Crabe|Dinosaure|Chien|Dauphin|Libellule|Aigle|Éléphant|Poisson|Renard|"
          "Grenouille|Girafe|Chèvre|Cheval|Kangourou|Coccinelle|Lion|Singe|Pieuvre|Hibou|"
          "Panda|Perroquet|Pingouin|Cochon|Lapin|Rhinocéros|Coq|Tortue de mer|Requin|Mouton|"
          "Araignée|Tigre|Zèbre|Facile|Normal|Difficile|Très\ndifficile|Demande à un adulte",
    "ge": "Ameise|Antilope|Fledermaus|Bär|Biene|Vogel|Büffel|Schmetterling|Kamel|Katze|Kuh|"
          "Krabbe|Dinosaurier|Hund|Delfin|Libelle|Adler|Elefant|Fisch|Fuchs|Frosch|Giraffe|"
          "Ziege|Pferd|Känguru|Marienkäfer|Löwe|Affe|Krake|Eule|Panda|Papagei|Pinguin|Schwein|"
          "Hase|Nashorn|Hahn|Meeresschildkröte|Hai|Schaf|Spinne|Tiger|Zebra|Leicht|Normal|"
          "Schwer|Sehr\nschwer|Frag einen Erwachsenen",
    "pt": "Formiga|Antílope|Morcego|Urso|Abelha|Pássaro|Búfalo|Borboleta|Camelo|Gato|Vaca|"
          "Caranguejo|Dinossauro|Cachorro|Golfinho|Libélula|Águia|Elefante|Peixe|Raposa|Sapo|"
          "Girafa|Cabra|Cavalo|Canguru|Joaninha|Leão|Macaco|Polvo|Coruja|Panda|Papagaio|"
          "Pinguim|Porco|Coelho|Rinoceronte|Galo|Tartaruga marinha|Tubarão|Ovelha|Aranha|"
          "Tigre|Zebra|Fácil|Normal|Difícil|Muito\ndifícil|Peça a um adulto",
    "sp": "Hormiga|Antílope|Murciélago|Oso|Abeja|Pájaro|Búfalo|Mariposa|Camello|Gato|Vaca|"
          "Cangrejo|Dinosaurio|Perro|Delfín|Libélula|Águila|Elefante|Pez|Zorro|Rana|Jirafa|"
          "Cabra|Caballo|Canguro|Mariquita|León|Mono|Pulpo|Búho|Panda|Loro|Pingüino|Cerdo|"
          "Conejo|Rinoceronte|Gallo|Tortuga marina|Tiburón|Oveja|Araña|Tigre|Cebra|Fácil|"
          "Normal|Difícil|Muy\ndifícil|Pregunta a un adulto",
    "nl": "Mier|Antilope|Vleermuis|Beer|Bij|Vogel|Buffel|Vlinder|Kameel|Kat|Koe|Krab|"
          "Dinosaurus|Hond|Dolfijn|Libel|Arend|Olifant|Vis|Vos|Kikker|Giraf|Geit|Paard|"
          "Kangoeroe|Lieveheersbeestje|Leeuw|Aap|Octopus|Uil|Panda|Papegaai|Pinguïn|Varken|"
          "Konijn|Neushoorn|Haan|Zeeschildpad|Haai|Schaap|Spin|Tijger|Zebra|Makkelijk|Normaal|"
          "Moeilijk|Heel\nmoeilijk|Vraag het een volwassene",
    "vi": "Con kiến|Linh dương|Con dơi|Con gấu|Con ong|Con chim|Con trâu|Con bướm|Lạc đà|"
          "Con mèo|Con bò|Con cua|Khủng long|Con chó|Cá heo|Chuồn chuồn|Đại bàng|Con voi|"
          "Con cá|Con cáo|Con ếch|Hươu cao cổ|Con dê|Con ngựa|Chuột túi|Bọ rùa|Sư tử|Con khỉ|"
          "Bạch tuộc|Con cú|Gấu trúc|Con vẹt|Chim cánh cụt|Con lợn|Con thỏ|Tê giác|Gà trống|"
          "Rùa biển|Cá mập|Con cừu|Con nhện|Con hổ|Ngựa vằn|Dễ|Bình\nthường|Khó|Rất khó|"
          "Hãy hỏi người lớn",
    "id": "Semut|Antelop|Kelelawar|Beruang|Lebah|Burung|Kerbau|Kupu-kupu|Unta|Kucing|Sapi|"
          "Kepiting|Dinosaurus|Anjing|Lumba-lumba|Capung|Elang|Gajah|Ikan|Rubah|Katak|Jerapah|"
          "Kambing|Kuda|Kanguru|Kepik|Singa|Monyet|Gurita|Burung hantu|Panda|Burung beo|"
          "Penguin|Babi|Kelinci|Badak|Ayam jago|Penyu|Hiu|Domba|Laba-laba|Harimau|Zebra|Mudah|"
          "Normal|Sulit|Sangat\nsulit|Tanya orang dewasa",
    "ru": "Муравей|Антилопа|Летучая мышь|Медведь|Пчела|Птица|Буйвол|Бабочка|Верблюд|Кошка|"
          "Корова|Краб|Динозавр|Собака|Дельфин|Стрекоза|Орёл|Слон|Рыба|Лиса|Лягушка|Жираф|"
          "Коза|Лошадь|Кенгуру|Божья коровка|Лев|Обезьяна|Осьминог|Сова|Панда|Попугай|"
          "Пингвин|Свинья|Кролик|Носорог|Петух|Морская черепаха|Акула|Овца|Паук|Тигр|Зебра|"
          "Легко|Нормально|Сложно|Очень\nсложно|Спроси взрослого",
    "tk": "Karınca|Antilop|Yarasa|Ayı|Arı|Kuş|Manda|Kelebek|Deve|Kedi|İnek|Yengeç|Dinozor|"
          "Köpek|Yunus|Yusufçuk|Kartal|Fil|Balık|Tilki|Kurbağa|Zürafa|Keçi|At|Kanguru|"
          "Uğur böceği|Aslan|Maymun|Ahtapot|Baykuş|Panda|Papağan|Penguen|Domuz|Tavşan|"
          "Gergedan|Horoz|Deniz kaplumbağası|Köpek balığı|Koyun|Örümcek|Kaplan|Zebra|Kolay|"
          "Normal|Zor|Çok\nzor|Bir büyüğüne sor",
    "jp": "アリ|レイヨウ|コウモリ|クマ|ミツバチ|トリ|スイギュウ|チョウチョ|ラクダ|ネコ|ウシ|"
          "カニ|きょうりゅう|イヌ|イルカ|トンボ|ワシ|ゾウ|サカナ|キツネ|カエル|キリン|ヤギ|ウマ|"
          "カンガルー|テントウムシ|ライオン|サル|タコ|フクロウ|パンダ|オウム|ペンギン|ブタ|"
          "ウサギ|サイ|ニワトリ|ウミガメ|サメ|ヒツジ|クモ|トラ|シマウマ|かんたん|ふつう|"
          "むずかしい|とても\nむずかしい|おとなのひとにきいてね",
    "kr": "개미|영양|박쥐|곰|꿀벌|새|물소|나비|낙타|고양이|소|게|공룡|강아지|돌고래|잠자리|"
          "독수리|코끼리|물고기|여우|개구리|기린|염소|말|캥거루|무당벌레|사자|원숭이|문어|"
          "부엉이|판다|앵무새|펭귄|돼지|토끼|코뿔소|수탉|바다거북|상어|양|거미|호랑이|얼룩말|"
          "쉬움|보통|어려움|아주\n어려움|어른에게 물어보세요",
    "cn": "蚂蚁|羚羊|蝙蝠|熊|蜜蜂|小鸟|水牛|蝴蝶|骆驼|猫|奶牛|螃蟹|恐龙|小狗|海豚|蜻蜓|老鹰|"
          "大象|鱼|狐狸|青蛙|长颈鹿|山羊|马|袋鼠|瓢虫|狮子|猴子|章鱼|猫头鹰|熊猫|鹦鹉|企鹅|"
          "小猪|兔子|犀牛|公鸡|海龟|鲨鱼|绵羊|蜘蛛|老虎|斑马|简单|普通|困难|超难|请问问大人",
    "th": "มด|ละมั่ง|ค้างคาว|หมี|ผึ้ง|นก|ควาย|ผีเสื้อ|อูฐ|แมว|วัว|ปู|ไดโนเสาร์|สุนัข|โลมา|"
          "แมลงปอ|นกอินทรี|ช้าง|ปลา|สุนัขจิ้งจอก|กบ|ยีราฟ|แพะ|ม้า|จิงโจ้|เต่าทอง|สิงโต|ลิง|"
          "ปลาหมึกยักษ์|นกฮูก|แพนด้า|นกแก้ว|เพนกวิน|หมู|กระต่าย|แรด|ไก่ตัวผู้|เต่าทะเล|ฉลาม|"
          "แกะ|แมงมุม|เสือ|ม้าลาย|ง่าย|ปกติ|ยาก|ยากมาก|ถามผู้ใหญ่ก่อนนะ",
}

# The words on the animal list's empty tiles, per table.
COMING_SOON = {"en": "Coming soon", "fr": "Bientôt", "ge": "Demnächst", "pt": "Em breve",
               "sp": "Próximamente", "nl": "Binnenkort", "vi": "Sắp ra mắt", "id": "Segera hadir",
               "ru": "Скоро", "tk": "Yakında", "jp": "近日公開", "kr": "곧 출시", "cn": "即将推出",
               "th": "เร็วๆ นี้"}

# The line on the card shown while the device is held upright: turn it on its side to play.
TURN_DEVICE = {"en": "Turn me sideways to play", "fr": "Tourne-moi sur le côté pour jouer",
               "ge": "Dreh mich quer zum Spielen", "pt": "Vire de lado para jogar",
               "sp": "Gírame de lado para jugar", "nl": "Draai me opzij om te spelen",
               "vi": "Xoay ngang để chơi nhé", "id": "Putar ke samping untuk bermain",
               "ru": "Поверни набок, чтобы играть", "tk": "Oynamak için yan çevir",
               "jp": "よこにしてあそぼう", "kr": "옆으로 돌려서 놀아요", "cn": "横过来玩吧",
               "th": "หมุนเป็นแนวนอนเพื่อเล่นนะ"}

# What the parental gate says while it stays shut after three wrong answers (a countdown
# follows in digits).
PARENT_GATE_WAIT = {"en": "Wait a moment", "fr": "Attends un moment", "ge": "Warte einen Moment",
                    "pt": "Espere um momento", "sp": "Espera un momento", "nl": "Wacht even",
                    "vi": "Chờ một chút nhé", "id": "Tunggu sebentar", "ru": "Подожди немного",
                    "tk": "Biraz bekle", "jp": "すこしまってね", "kr": "잠시 기다려 주세요",
                    "cn": "请稍等一下", "th": "รอสักครู่นะ"}

INFO_KEYS = ["COMPANY", "COMPANY_CONTENT", "FANPAGE", "FANPAGE_CONTENT", "IOS", "IOS_CONTENT",
             "ANDROID", "ANDROID_CONTENT", "MUSIC", "MUSIC_CONTENT"]


def table(name):
    """The string table of one language (by its file stem) as an ordered dict."""
    values = [unicodedata.normalize("NFC", v) for v in _TABLES[name].split("|")]
    if len(values) != len(_LINE_KEYS):
        raise ValueError(f"string table {name}: {len(values)} values for {len(_LINE_KEYS)} keys")
    t = dict(zip(_LINE_KEYS, values))
    t["COMING_SOON"] = unicodedata.normalize("NFC", COMING_SOON[name])
    t["TURN_DEVICE"] = unicodedata.normalize("NFC", TURN_DEVICE[name])
    t["PARENT_GATE_WAIT"] = unicodedata.normalize("NFC", PARENT_GATE_WAIT[name])
    return t


def info_table():
    s = common.settings()
    return {
        "COMPANY": "Company:",
        "COMPANY_CONTENT": s["publisherAppStoreName"],
        "FANPAGE": "Fan page:",
        "FANPAGE_CONTENT": "facebook.com/" + s["fanpageName"],
        "IOS": "App Store:",
        # The share button stands after the store name: a short name keeps it clear of the owl.
        "IOS_CONTENT": "Animal Puzzle",
        "ANDROID": "Google Play:",
        "ANDROID_CONTENT": "Animal Puzzle",
        "MUSIC": "Music:",
        "MUSIC_CONTENT": "Cheerful tunes made for this game",
    }


def all_tables():
    return {stem: table(stem) for _, stem, _, _, _ in names.LANGUAGES}


def _write_json(out, rel, obj):
    data = json.dumps(obj, ensure_ascii=False, indent=2).encode("utf-8") + b"\n"
    common.write_bytes(out, rel, data)


def build_tables(out):
    for stem, t in all_tables().items():
        _write_json(out, f"Language/{stem}.json", t)
    _write_json(out, "Language/infoGame.json", info_table())


def plan():
    outputs = [f"Language/{stem}.json" for _, stem, _, _, _ in names.LANGUAGES]
    outputs.append("Language/infoGame.json")
    return [common.Task("strings", "strings", "build_tables", (), outputs)]
