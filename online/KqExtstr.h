#pragma once
// A string list of "Name: value" lines, the request header of the HTTP
// client.
//
// The name of a line is its text before the first ":" (a line without ":"
// has none); names compare without regard to case.
#include <QString>
#include <QStringList>

class TExStringList : public QStringList {
public:
    using QStringList::QStringList;

    // A sorted list keeps the lines SetValue adds in the order of their names
    // (case-insensitive) and finds names by binary search.
    bool Sorted = false;

    // The index of the line named Name, -1 when there is none.
    int IndexOfName(const QString& name) const;
    // The text after "Name:" without one leading blank; empty when there is
    // no such line.
    QString GetValue(const QString& name) const;
    // A non-empty value replaces the line named Name, or is appended (put in
    // order in a sorted list), as Name + ": " + value; an empty value deletes
    // the line.
    void SetValue(const QString& name, const QString& value);
    // Every line followed by CR LF.
    QString Text() const;

    // The name of a line (empty when it has no ":").
    static QString NameOf(const QString& line);
};
