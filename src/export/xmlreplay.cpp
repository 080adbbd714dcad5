/*
 * Parses, part by part, the bytes an XmlWriter produced and reports each start tag, attribute,
 * text and end tag to an XmlObserver, while XmlReplayThread runs that parsing on a thread of its
 * own. XmlReplay carries its depth, whether the last thing read was a start tag, and the first
 * problem across calls, so a tag split between parts is a problem. Values go through decode only
 * when they hold an '&'. XmlReplayThread::add queues copies in recycled buffers, at most
 * MaxWaiting at a time, work() replays them in order, and finish() waits until the queue is empty
 * and no part is still being read.
 */
#include "export/xmlreplay.h"

#include <cstring>
#include <exception>

namespace {

// Blanks and line breaks between elements; they are dropped unless they make up an element's whole
// text.
bool isLayout(char c)
{
    return c == ' ' || c == '\r' || c == '\n' || c == '\t';
}

// Ends both element and attribute names.
bool isNameEnd(char c)
{
    return isLayout(c) || c == '/' || c == '>' || c == '=';
}

// UTF-8 for one code point, e.g. 0xE9 (below 0x800) gives 0xC3 0xA9; decode passes only nonzero
// values up to 0x10FFFF outside the surrogates, so four bytes at most are needed.
void appendCodePoint(QByteArray &to, char32_t code)
{
    if (code < 0x80) {
        to += char(code);
    } else if (code < 0x800) {
        to += char(0xC0 | (code >> 6));
        to += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        to += char(0xE0 | (code >> 12));
        to += char(0x80 | ((code >> 6) & 0x3F));
        to += char(0x80 | (code & 0x3F));
    } else {
        to += char(0xF0 | (code >> 18));
        to += char(0x80 | ((code >> 12) & 0x3F));
        to += char(0x80 | ((code >> 6) & 0x3F));
        to += char(0x80 | (code & 0x3F));
    }
}

} // namespace

XmlReplay::XmlReplay(XmlObserver &observer)
    : m_observer(observer)
{
}

// Keeps the first problem only, so a later one cannot hide the reason; returning false lets
// callers write return fail(...).
bool XmlReplay::fail(const QString &problem)
{
    if (m_problem.isEmpty())
        m_problem = problem;
    return false;
}

// Each '&' up to the next ';' is one reference: the five named ones, "#" with decimal or "#x" with
// hex digits; e.g. "&#233;" gives 233, appended as two UTF-8 bytes.
bool XmlReplay::decode(QByteArrayView raw, QByteArray &to)
{
    // m_decoded is reused for every value, so it is emptied first.
    to.truncate(0);
    qsizetype i = 0;
    while (i < raw.size()) {
        const qsizetype amp = raw.indexOf('&', i);
        if (amp < 0) {
            to.append(raw.sliced(i));
            break;
        }
        to.append(raw.sliced(i, amp - i));
        const qsizetype semicolon = raw.indexOf(';', amp);
        if (semicolon < 0)
            return false;
        const QByteArrayView name = raw.sliced(amp + 1, semicolon - amp - 1);
        i = semicolon + 1;
        if (name == "amp") {
            to += '&';
        } else if (name == "lt") {
            to += '<';
        } else if (name == "gt") {
            to += '>';
        } else if (name == "quot") {
            to += '"';
        } else if (name == "apos") {
            to += '\'';
        } else if (name.size() >= 2 && name[0] == '#') {
            // Only a lowercase 'x' marks hex: in "&#X41;" the 'X' is taken as a digit and refused.
            const bool hex = name[1] == 'x';
            const QByteArrayView digits = name.sliced(hex ? 2 : 1);
            // Eight digits at most keep code within char32_t before the range check below.
            if (digits.isEmpty() || digits.size() > 8)
                return false;
            char32_t code = 0;
            for (const char c : digits) {
                int digit;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                else
                    return false;
                code = code * (hex ? 16 : 10) + char32_t(digit);
            }
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return false;
            appendCodePoint(to, code);
        } else {
            return false;
        }
    }
    return true;
}

bool XmlReplay::replay(QByteArrayView bytes)
{
    // Once a problem is set no further part is read, so the observer hears nothing after it.
    if (!m_problem.isEmpty())
        return false;
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    // A value as the observer takes it: the bytes themselves when they hold no reference.
    const auto value = [this](QByteArrayView raw, auto &&tell) {
        // Without a reference the observer gets a Latin-1 view of the input bytes themselves, with
        // no copy.
        if (!raw.contains('&')) {
            tell(QLatin1StringView(raw.data(), raw.size()));
            return true;
        }
        if (!decode(raw, m_decoded))
            return fail(QStringLiteral("a character reference that is not one"));
        tell(QUtf8StringView(m_decoded.constData(), m_decoded.size()));
        return true;
    };

    while (p < end) {
        if (*p != '<') {
            const char *next = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
            const char *stop = next ? next : end;
            const QByteArrayView raw(p, stop - p);
            // A run of layout only is dropped unless it is whole: "<A>  </A>" reports "  " as A's
            // text, while the line break and indent between child elements is not reported.
            bool layout = true;
            for (const char c : raw) {
                if (!isLayout(c)) {
                    layout = false;
                    break;
                }
            }
            // A text is all an element holds: from its start tag up to its end tag.
            const bool whole = m_afterStartTag && next && end - next >= 2 && next[1] == '/';
            if (!layout || whole) {
                if (m_depth == 0)
                    return fail(QStringLiteral("text outside the document's element"));
                if (!value(raw, [this](QAnyStringView text) { m_observer.text(text); }))
                    return false;
            }
            m_afterStartTag = false;
            p = stop;
            continue;
        }
        // A tag follows, so the next text is no longer the first thing after a start tag.
        m_afterStartTag = false;
        if (end - p < 2)
            return fail(QStringLiteral("a tag cut off"));
        if (p[1] == '?') {
            // A processing instruction ahead of the document's element: nothing of the record.
            const QByteArrayView rest(p, end - p);
            const qsizetype close = rest.indexOf("?>");
            if (close < 0 || m_depth != 0)
                return fail(QStringLiteral("a processing instruction cut off or inside the document"));
            p += close + 2;
            continue;
        }
        if (p[1] == '/') {
            // The end tag's name is not compared with the open element; the observer only learns
            // that the current element ends.
            const char *close = static_cast<const char *>(std::memchr(p, '>', size_t(end - p)));
            if (!close || m_depth == 0)
                return fail(QStringLiteral("an end tag cut off or without its start"));
            m_observer.endElement();
            --m_depth;
            p = close + 1;
            continue;
        }
        if (p[1] == '!')
            return fail(QStringLiteral("a comment or section the export does not write"));

        const char *name = ++p;
        while (p < end && !isNameEnd(*p))
            ++p;
        // p reaching end means the tag runs past this part.
        if (p == name || p == end)
            return fail(QStringLiteral("a start tag cut off"));
        // startElement comes before the element's attributes, which follow one by one.
        m_observer.startElement(QLatin1StringView(name, p - name));
        ++m_depth;
        for (;;) {
            while (p < end && isLayout(*p))
                ++p;
            if (p == end)
                return fail(QStringLiteral("a start tag cut off"));
            if (*p == '>') {
                ++p;
                m_afterStartTag = true;
                break;
            }
            // For "/>" endElement follows at once and m_afterStartTag stays false, so a
            // self-closing element reports no text.
            if (*p == '/') {
                if (end - p < 2 || p[1] != '>')
                    return fail(QStringLiteral("a start tag cut off"));
                p += 2;
                m_observer.endElement();
                --m_depth;
                break;
            }
            const char *attribute = p;
            while (p < end && !isNameEnd(*p))
                ++p;
            const QLatin1StringView attributeName(attribute, p - attribute);
            // Only name="value" is accepted: no blanks around '=', and double quotes.
            if (attributeName.isEmpty() || end - p < 2 || p[0] != '=' || p[1] != '"')
                return fail(QStringLiteral("an attribute cut off"));
            p += 2;
            const char *quote = static_cast<const char *>(std::memchr(p, '"', size_t(end - p)));
            if (!quote)
                return fail(QStringLiteral("an attribute cut off"));
            const QByteArrayView raw(p, quote - p);
            p = quote + 1;
            // The name stays where it is: only the value may need a copy.
            if (!value(raw, [this, attributeName](QAnyStringView text) { m_observer.attribute(attributeName, text); }))
                return false;
        }
    }
    return true;
}

// m_thread is declared last, so work() starts only after the mutex, queues and m_replay exist.
XmlReplayThread::XmlReplayThread(XmlObserver &observer)
    : m_replay(observer)
    , m_thread([this] { work(); })
{
}

XmlReplayThread::~XmlReplayThread()
{
    {
        // m_stop is set under the lock so that work()'s wait cannot miss it; parts still queued
        // are never read.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void XmlReplayThread::add(QByteArrayView bytes)
{
    std::unique_lock lock(m_mutex);
    // Holds the writer back while MaxWaiting parts are queued.
    m_changed.wait(lock, [this] { return m_waiting.size() < MaxWaiting; });
    QByteArray buffer;
    if (!m_free.empty()) {
        buffer = std::move(m_free.back());
        m_free.pop_back();
    }
    // The copy is made outside the lock, so the thread can go on reading meanwhile.
    lock.unlock();
    // A buffer used before has room: its memory is neither given back nor taken anew.
    buffer.truncate(0);
    buffer.append(bytes);
    lock.lock();
    m_waiting.push_back(std::move(buffer));
    lock.unlock();
    m_changed.notify_all();
}

QString XmlReplayThread::finish()
{
    std::unique_lock lock(m_mutex);
    // m_busy covers a part already taken from the queue but still being replayed.
    m_changed.wait(lock, [this] { return m_waiting.empty() && !m_busy; });
    // A failure thrown on the thread takes precedence over the replay's own problem.
    return m_error.isEmpty() ? m_replay.problem() : m_error;
}

void XmlReplayThread::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || !m_waiting.empty(); });
        if (m_stop)
            return;
        QByteArray part = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_busy = true;
        // After a thread failure, later parts are still taken and their buffers recycled, but not
        // read.
        const bool failed = !m_error.isEmpty();
        lock.unlock();
        QString error;
        if (!failed) {
            try {
                m_replay.replay(part);
            } catch (const std::exception &e) {
                error = QString::fromLocal8Bit(e.what());
            } catch (...) {
                error = QStringLiteral("an unknown failure");
            }
        }
        lock.lock();
        if (!error.isEmpty())
            m_error = error;
        m_busy = false;
        // The buffer goes back to m_free for add() to reuse.
        m_free.push_back(std::move(part));
        m_changed.notify_all();
    }
}
