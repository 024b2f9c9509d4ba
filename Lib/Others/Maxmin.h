#pragma once
// Small helpers: exchanging two variables and the larger, smaller, largest
// or smallest of numbers, dates and variants. An empty array has no largest
// or smallest element and raises EMaxMinError, as do variants that cannot
// be compared with each other.
#include <QDateTime>
#include <QVariant>
#include <cstdint>
#include <span>
#include <stdexcept>

class EMaxMinError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void SwapInt(int& a, int& b);
void SwapInt64(int64_t& a, int64_t& b);
void SwapLong(long& a, long& b);

int Max(int a, int b);
int Min(int a, int b);

int MaxInteger(std::span<const int> values);
int MinInteger(std::span<const int> values);
int64_t MaxInt64(std::span<const int64_t> values);
int64_t MinInt64(std::span<const int64_t> values);
// NaN elements are passed over; an array of NaNs alone gives NaN.
double MaxFloat(std::span<const double> values);
double MinFloat(std::span<const double> values);
// Invalid dates are passed over; an array of invalid dates alone gives an
// invalid date.
QDateTime MaxDateTime(std::span<const QDateTime> values);
QDateTime MinDateTime(std::span<const QDateTime> values);
// Variants compare by QVariant::compare (numbers with numbers, strings with
// strings, dates with dates).
QVariant MaxOf(std::span<const QVariant> values);
QVariant MinOf(std::span<const QVariant> values);
