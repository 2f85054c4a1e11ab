/*
 * Orders ICON entries by weight; equal weights count as ties.
 */
#include "publisher/ICON.h"

bool acompare(const ICON& a, const ICON& b) {
    return a.weigh > b.weigh;
}
