#ifndef BODYNAMEINDEX_H
#define BODYNAMEINDEX_H

#include <QHash>
#include <QString>

#include <map>

class Element;

// The names of a document's rows by base name and counter ("tree (3)" is base tree, counter 3),
// so that a unique name comes from the names sharing its base instead of from every row. Owned by
// the document, which tells it of every row that comes, goes or is renamed.
class BodyNameIndex
{
public:
    // Counts the row under its present name, replacing what it was counted under before.
    void insert(const Element *row, const QString &name);
    void remove(const Element *row);
    bool contains(const Element *row) const { return m_names.contains(row); }
    QString nameOf(const Element *row) const { return m_names.value(row); }
    void clear();

    // The candidate, trimmed, when no row has its base with a counter at or above its own;
    // otherwise its base with the counter one above the highest such row's.
    QString uniqueName(const QString &candidate) const;

    // Names split into base and counter so far, for telling an index from a walk over the rows.
    quint64 namesSplit() const { return m_split; }

private:
    // Counters are decimal digit strings without leading zeros, ordered by value.
    struct CounterLess
    {
        bool operator()(const QString &a, const QString &b) const;
    };
    using Counters = std::map<QString, int, CounterLess>;

    void split(const QString &name, QString &base, QString &counter) const;

    QHash<const Element *, QString> m_names;
    // How many rows carry each counter of a base.
    QHash<QString, Counters> m_byBase;
    mutable quint64 m_split = 0;
};

#endif
