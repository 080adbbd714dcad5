#pragma once

#include "export/xmlwriter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Reads back what an XmlWriter wrote and tells an observer, element by element, what the
// writer was given: names, attributes with their values and texts, the references undone
// (a character the file cannot carry is not there, just as in the file). It knows only the
// writer's own form: tags whole within each part the writer hands out (it hands them out
// between elements), the blanks and line ends between elements as layout, a text as
// everything between a start tag and its end tag. Anything else is a problem, and nothing
// more is told after it.
class XmlReplay
{
public:
    explicit XmlReplay(XmlObserver &observer);

    // One part of the document, in order. False once the bytes are not the writer's form.
    bool replay(QByteArrayView bytes);
    // What was wrong; empty while all was read.
    const QString &problem() const { return m_problem; }

private:
    bool fail(const QString &problem);
    // The text of a value with its references undone, as UTF-8; false for a reference that
    // is not one.
    bool decode(QByteArrayView raw, QByteArray &to);

    XmlObserver &m_observer;
    QString m_problem;
    bool m_afterStartTag = false;   // nothing came yet after the last start tag
    int m_depth = 0;
    QByteArray m_decoded;           // scratch
    QByteArray m_value;             // scratch
};

// An XmlReplay on a thread of its own, so that what the observer does with the document costs
// the writing nearly nothing: each part the writer hands out is copied into one of a few
// buffers that are used again and again, and read on that thread. When that thread falls
// behind by several parts, add() waits for it.
class XmlReplayThread
{
public:
    explicit XmlReplayThread(XmlObserver &observer);
    // Stops the thread; what is still waiting is dropped.
    ~XmlReplayThread();
    XmlReplayThread(const XmlReplayThread &) = delete;
    XmlReplayThread &operator=(const XmlReplayThread &) = delete;

    void add(QByteArrayView bytes);
    // Waits until every part added was read; then the observer is the caller's again. Returns
    // the problem (see XmlReplay), or what went wrong on the thread; empty when all was read.
    QString finish();

private:
    static constexpr size_t MaxWaiting = 4;

    void work();

    XmlReplay m_replay;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_waiting;
    std::vector<QByteArray> m_free;
    bool m_busy = false;            // the thread is reading a part
    bool m_stop = false;
    QString m_error;
    std::thread m_thread;
};
