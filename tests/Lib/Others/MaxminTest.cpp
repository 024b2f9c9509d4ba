// The min/max helpers.
#include "Maxmin.h"

#include <QDateTime>
#include <QVariant>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// Each swap exchanges both arguments in place, and Max or Min of two equal values gives that
// value.
TEST(MaxMin, SwapsAndPairs)
{
    int a = 1, b = -2;
    SwapInt(a, b);
    EXPECT_EQ(a, -2);
    EXPECT_EQ(b, 1);
    // Here c is 2^40, which does not fit in 32 bits, so the swap has to keep the full 64-bit
    // width.
    int64_t c = int64_t(1) << 40, d = -5;
    SwapInt64(c, d);
    EXPECT_EQ(c, -5);
    EXPECT_EQ(d, int64_t(1) << 40);
    long e = 7, f = 8;
    SwapLong(e, f);
    EXPECT_EQ(e, 8);
    EXPECT_EQ(f, 7);
    EXPECT_EQ(Max(-3, 2), 2);
    EXPECT_EQ(Min(-3, 2), -3);
    EXPECT_EQ(Max(4, 4), 4);
}

TEST(MaxMin, LargestAndSmallestElements)
{
    // The largest value, 12, appears twice; only the value is returned, not which element held it.
    const std::vector<int> ints = {3, -7, 12, 0, 12};
    EXPECT_EQ(MaxInteger(ints), 12);
    EXPECT_EQ(MinInteger(ints), -7);
    const std::vector<int64_t> big = {int64_t(1) << 50, -(int64_t(1) << 50), 0};
    EXPECT_EQ(MaxInt64(big), int64_t(1) << 50);
    EXPECT_EQ(MinInt64(big), -(int64_t(1) << 50));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN elements are passed over, so the result comes from {2.5, -1.25}. A vector holding only
    // NaN gives NaN back rather than throwing.
    const std::vector<double> reals = {nan, 2.5, -1.25, nan};
    EXPECT_EQ(MaxFloat(reals), 2.5);
    EXPECT_EQ(MinFloat(reals), -1.25);
    EXPECT_TRUE(std::isnan(MaxFloat(std::vector<double>{nan})));
    const QDateTime early(QDate(1999, 12, 31), QTime(23, 59));
    const QDateTime late(QDate(2026, 1, 1), QTime(0, 0));
    // The invalid QDateTime in the middle turns out to be neither the largest nor the smallest
    // element.
    const std::vector<QDateTime> dates = {late, QDateTime(), early};
    EXPECT_EQ(MaxDateTime(dates), late);
    EXPECT_EQ(MinDateTime(dates), early);
    // The int, double and qint64 variants are ordered by their numeric value (-4 < 2.5 < 3).
    // String variants are ordered alphabetically.
    const std::vector<QVariant> numbers = {QVariant(3), QVariant(2.5), QVariant(qint64(-4))};
    EXPECT_EQ(MaxOf(numbers), QVariant(3));
    EXPECT_EQ(MinOf(numbers), QVariant(qint64(-4)));
    const std::vector<QVariant> words = {QVariant("pear"), QVariant("apple"), QVariant("quince")};
    EXPECT_EQ(MaxOf(words), QVariant("quince"));
    EXPECT_EQ(MinOf(words), QVariant("apple"));
}

TEST(MaxMin, EmptyArraysAndMixedVariantsAreRefused)
{
    // Each of the typed helpers, and MaxOf, throws EMaxMinError on an empty vector instead of
    // returning a value.
    EXPECT_THROW(MaxInteger({}), EMaxMinError);
    EXPECT_THROW(MinInt64({}), EMaxMinError);
    EXPECT_THROW(MaxFloat({}), EMaxMinError);
    EXPECT_THROW(MinDateTime({}), EMaxMinError);
    EXPECT_THROW(MaxOf({}), EMaxMinError);
    // An int and a date have no common order, so mixing them is refused.
    const std::vector<QVariant> mixed = {QVariant(1), QVariant(QDate(2020, 1, 1))};
    EXPECT_THROW(MaxOf(mixed), EMaxMinError);
}

} // namespace
