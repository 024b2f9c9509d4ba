/*
 * Keeps and edits a list of "Name: value" lines. IndexOfName finds a line by its name, and
 * GetValue and SetValue build on it. When Sorted is set, SetValue puts each line it adds at the
 * place its name takes in case-insensitive order, because IndexOfName then finds names by binary
 * search. Text joins the lines, each ending in CR LF.
 */
#include "KqExtstr.h"

#include <algorithm>

QString TExStringList::NameOf(const QString& line)
{
    const qsizetype colon = line.indexOf(u':');
    return colon < 0 ? QString() : line.left(colon);
}

int TExStringList::IndexOfName(const QString& name) const
{
    if (Sorted) {
        // Lines are in order, so their names are too.
        qsizetype lo = 0, hi = size() - 1;
        while (lo <= hi) {
            const qsizetype mid = (lo + hi) / 2;
            // Only the name is compared, not the whole line, so "Host: a" and "host: b" count as
            // the same name.
            const int c = QString::compare(NameOf(at(mid)), name, Qt::CaseInsensitive);
            if (c == 0)
                return static_cast<int>(mid);
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        return -1;
    }
    for (qsizetype i = 0; i < size(); ++i) {
        const QString& line = at(i);
        // The first colon must come right after the name, so "Host" matches "HOST: x" but not
        // "Hostname: x". A line without a colon gives -1 here and never matches.
        if (line.indexOf(u':') == name.size() && line.startsWith(name, Qt::CaseInsensitive))
            return static_cast<int>(i);
    }
    return -1;
}

QString TExStringList::GetValue(const QString& name) const
{
    const int i = IndexOfName(name);
    if (i < 0)
        return {};
    // Skips the name and its colon: "Host:  a" gives " a", and the line below then drops one blank
    // to give "a".
    QString v = at(i).mid(NameOf(at(i)).size() + 1);
    if (v.startsWith(u' '))
        v.remove(0, 1);
    return v;
}

void TExStringList::SetValue(const QString& name, const QString& value)
{
    const int i = IndexOfName(name);
    if (value.isEmpty()) {
        if (i >= 0)
            removeAt(i);
        return;
    }
    const QString line = name + QStringLiteral(": ") + value;
    // In an unsorted list the line is replaced in place. A sorted list removes it and inserts it
    // again, so the line keeps its order if the name's case changed.
    if (i >= 0 && !Sorted) {
        (*this)[i] = line;
        return;
    }
    if (i >= 0)
        removeAt(i);
    if (Sorted) {
        // Ordered by name, so that the binary search of IndexOfName holds.
        const auto at = std::lower_bound(begin(), end(), line, [](const QString& a, const QString& b) {
            return QString::compare(NameOf(a), NameOf(b), Qt::CaseInsensitive) < 0;
        });
        // lower_bound finds the first line whose name is not less than this one. With "Accept" and
        // "Host" in the list, a new "Cookie" line goes between them.
        insert(at - begin(), line);
    } else {
        append(line);
    }
}

QString TExStringList::Text() const
{
    QString text;
    // The last line also ends in CR LF, and an empty list gives an empty string.
    for (const QString& line : *this)
        text += line + QStringLiteral("\r\n");
    return text;
}
