#pragma once

#include <QList>
#include <QtGlobal>

namespace demo {

// Small deterministic generator for the sample data. std:: distributions differ
// between standard libraries, so the sample installation would not be the same
// bytes everywhere; this one is.
class SplitMix64
{
public:
    explicit SplitMix64(quint64 seed) : m_state(seed) {}

    quint64 next()
    {
        quint64 z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    // A whole number in [low, high].
    int between(int low, int high)
    {
        if (high <= low)
            return low;
        const quint64 span = quint64(qint64(high) - qint64(low)) + 1;
        return int(qint64(low) + qint64(next() % span));
    }

    // A number in [0, 1) with 53 bits.
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }

    bool percent(int chance) { return between(0, 99) < chance; }

    template<typename T>
    const T &pick(const QList<T> &list) { return list.at(between(0, int(list.size()) - 1)); }

    // A generator of its own for one part of the data, so that changing how much
    // is drawn for one table does not shift everything drawn after it.
    SplitMix64 fork(quint64 salt) { return SplitMix64(next() ^ (salt * 0xd1342543de82ef95ULL)); }

private:
    quint64 m_state;
};

} // namespace demo
