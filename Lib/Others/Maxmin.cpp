/*
 * Finds the largest or smallest of two numbers or of an array of numbers, date-times or variants.
 * Every array function goes through pick, which throws EMaxMinError on an empty span and otherwise
 * walks the elements once with a comparison. Doubles skip NaN, date-times skip invalid values, and
 * variants throw when a pair cannot be ordered.
 */
#include "Maxmin.h"

#include <cmath>
#include <functional>
#include <utility>

namespace {

template <typename T>
void needElements(std::span<const T> values)
{
    // Checked before anything else, so pick never reads front() of an empty span.
    if (values.empty())
        throw EMaxMinError("An empty array has no largest or smallest element.");
}

// The element that `better` prefers over every other, skipping elements
// `skip` rejects (unless all are rejected: then the first).
template <typename T, typename Better, typename Skip>
T pick(std::span<const T> values, Better better, Skip skip)
{
    needElements(values);
    const T* best = nullptr;
    for (const T& v : values) {
        if (skip(v))
            continue;
        // The comparison is strict, so the earliest of equal elements wins: in {3, 7, 7} with
        // greater the result is the 7 at index 1.
        if (!best || better(v, *best))
            best = &v;
    }
    // Reached with best null only when every element was skipped: {NaN, NaN} gives NaN.
    return best ? *best : values.front();
}

template <typename T, typename Better>
T pick(std::span<const T> values, Better better)
{
    return pick(values, better, [](const T&) { return false; });
}

bool invalidDate(const QDateTime& d) { return !d.isValid(); }
bool isNan(double d) { return std::isnan(d); }

QPartialOrdering order(const QVariant& a, const QVariant& b)
{
    const QPartialOrdering o = QVariant::compare(a, b);
    // Unordered throws rather than counting as "not better", so one pair that cannot be compared
    // fails the whole call.
    if (o == QPartialOrdering::Unordered)
        throw EMaxMinError("These values cannot be compared with each other.");
    return o;
}

} // namespace

void SwapInt(int& a, int& b) { std::swap(a, b); }
void SwapInt64(int64_t& a, int64_t& b) { std::swap(a, b); }
void SwapLong(long& a, long& b) { std::swap(a, b); }

int Max(int a, int b) { return a > b ? a : b; }
int Min(int a, int b) { return a < b ? a : b; }

int MaxInteger(std::span<const int> values) { return pick(values, std::greater<>()); }
int MinInteger(std::span<const int> values) { return pick(values, std::less<>()); }
int64_t MaxInt64(std::span<const int64_t> values) { return pick(values, std::greater<>()); }
int64_t MinInt64(std::span<const int64_t> values) { return pick(values, std::less<>()); }
double MaxFloat(std::span<const double> values) { return pick(values, std::greater<>(), isNan); }
double MinFloat(std::span<const double> values) { return pick(values, std::less<>(), isNan); }
QDateTime MaxDateTime(std::span<const QDateTime> values) { return pick(values, std::greater<>(), invalidDate); }
QDateTime MinDateTime(std::span<const QDateTime> values) { return pick(values, std::less<>(), invalidDate); }

QVariant MaxOf(std::span<const QVariant> values)
{
    // A one-element span never calls the comparison, so it returns that element without any check.
    return pick(values, [](const QVariant& a, const QVariant& b) { return order(a, b) == QPartialOrdering::Greater; });
}

QVariant MinOf(std::span<const QVariant> values)
{
    return pick(values, [](const QVariant& a, const QVariant& b) { return order(a, b) == QPartialOrdering::Less; });
}
