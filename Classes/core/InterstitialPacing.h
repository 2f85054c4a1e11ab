#pragma once
// How often a scene's way onward goes through an interstitial. Every scene counts on the one
// shared counter of the game manager; they differ only in which counts show an ad.
class GameManager;

class InterstitialPacing {
  public:
    // Counts `showAt` modulo `every` show an ad (the count taken after this press is added).
    constexpr InterstitialPacing(int every, int showAt) : every_(every), showAt_(showAt) {}

    // Adds this press to the shared counter; true when this press shows an interstitial.
    bool countPress(GameManager& manager) const;
    // Whether the press that brings the counter to `count` shows an interstitial.
    constexpr bool showsAt(int count) const { return count % every_ == showAt_; }

    // Next in a Normal puzzle: every third press.
    static const InterstitialPacing kNormalNext;
    // Next in an Easy puzzle: every fourth press.
    static const InterstitialPacing kEasyNext;
    // Next in a Hard or Hardest puzzle: the first press from an even count, then every second.
    static const InterstitialPacing kHardNext;
    // A pick on the animal list: every second pick.
    static const InterstitialPacing kAnimalPick;

  private:
    int every_;
    int showAt_;
};
