/*
 * Tests XmlReplay and XmlReplayThread, which parse XML bytes and tell an XmlObserver the same
 * calls that XmlWriter gives its own observer while writing. EventLog records each call as one
 * line, so two logs can be compared: one attached to the writer, one fed by replaying the writer's
 * bytes. A large document checks the replay when the writer hands its output over in several
 * parts. A table of malformed inputs checks that the replay refuses each one, keeps its problem,
 * and tells the observer nothing more.
 */
#include "export/xmlreplay.h"
#include "export/xmlwriter.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Every call an observer gets, one line each, the texts as UTF-8 with nothing escaped.
class EventLog : public XmlObserver
{
public:
    void startElement(QAnyStringView name) override { add("start", name.toString()); }
    void attribute(QAnyStringView name, QAnyStringView value) override
    {
        add("attribute", name.toString() + u'=' + value.toString());
    }
    // Texts given in pieces are one text to a reader: pieces run together, and an empty
    // one is none.
    void text(QAnyStringView text) override
    {
        if (text.isEmpty())
            return;
        // A text that follows another text is appended to that entry, so 'in ', 'two ' and
        // 'pieces' log as one event however the pieces arrive.
        if (!events.isEmpty() && events.last().startsWith(u"text "_s))
            events.last() += text.toString();
        else
            add("text", text.toString());
    }
    void endElement() override { add("end", QString()); }

    // One entry per call, written as the kind, a blank and the detail; an end entry has an empty
    // detail.
    QStringList events;

private:
    void add(const char *what, const QString &detail) { events << QLatin1StringView(what) + u' ' + detail; }
};

} // namespace

class TstXmlReplay : public QObject
{
    Q_OBJECT

private slots:
    void readsBackWhatTheWriterWasGiven();
    void aLargeDocumentInTheWritersParts();
    void refusesWhatTheWriterNeverWrites_data();
    void refusesWhatTheWriterNeverWrites();
};

// The observer sees from the bytes what it would have seen from the writer's calls.
void TstXmlReplay::readsBackWhatTheWriterWasGiven()
{
    EventLog given;
    QByteArray bytes;
    // The writer hands each part of its output to this callback; here every part is gathered into
    // one array.
    XmlWriter writer([&bytes](const QByteArray &part) { bytes += part; });
    writer.setObserver(&given);
    writer.processingInstruction(u"xml", u"version=\"1.0\" encoding=\"ISO-8859-1\"");
    writer.startElement(QLatin1StringView("Project"));
    writer.attribute(QLatin1StringView("Name"), u"A \"quoted\" <b> & c\td\ne\rf é 🙂"_s);
    // A null UTF-8 value must show up in both logs as an attribute with an empty value.
    writer.attributeUtf8(QLatin1StringView("Empty"), QByteArrayView());
    writer.startElement(QLatin1StringView("Products"));
    writer.startElement(QLatin1StringView("Product"));
    writer.textElement(QLatin1StringView("Quantity"), u"2.5"_s);
    writer.textElement(QLatin1StringView("Blanks"), u"  "_s);
    // A null text produces no text event in either log, because EventLog drops empty texts.
    writer.textElement(QLatin1StringView("Nothing"), QString());
    writer.textElement(QLatin1StringView("Lines"), u"one\r\ntwo\nthree]]>four & <five>"_s);
    writer.startElement(QLatin1StringView("Split"));
    writer.text(u"in "_s);
    writer.textUtf8("two ");
    writer.textAscii("pieces");
    writer.endElement();
    writer.startElement(QLatin1StringView("Bare"));
    writer.endElement();
    writer.startElement(u"Named"_s);
    writer.textUtf8("Ängle 1/4\"");
    writer.endElement();
    writer.endElement();
    writer.endElement();
    writer.finish();

    EventLog read;
    XmlReplayThread replay(read);
    replay.add(bytes);
    // An empty string from finish means the bytes parsed without a problem.
    QCOMPARE(replay.finish(), QString());
    QCOMPARE(read.events, given.events);
    QVERIFY(read.events.contains(u"text   "_s));   // a text of blanks is a text, not layout
}

// The writer hands a long document out in parts; a record is read from them as they come.
void TstXmlReplay::aLargeDocumentInTheWritersParts()
{
    EventLog given;
    EventLog read;
    XmlReplayThread replay(read);
    int parts = 0;
    // Each part goes to the replay as soon as the writer produces it, so reading runs alongside
    // writing.
    XmlWriter writer([&](const QByteArray &part) {
        ++parts;
        replay.add(part);
    });
    writer.setObserver(&given);
    writer.startElement(QLatin1StringView("Products"));
    // 30000 products with escaped characters make the output large enough to come out in more than
    // two parts, which the parts count then confirms.
    for (int i = 0; i < 30000; ++i) {
        writer.startElement(QLatin1StringView("Product"));
        writer.attribute(QLatin1StringView("Name"), u"Base & wall %1"_s.arg(i));
        writer.textElement(QLatin1StringView("ItemNumber"), QString::number(i));
        writer.textElement(QLatin1StringView("Comment"), u"Line %1: 24\" wide, <left> hinged"_s.arg(i));
        writer.endElement();
    }
    writer.finish();
    QCOMPARE(replay.finish(), QString());
    QVERIFY2(parts > 2, qPrintable(QString::number(parts)));
    // The sizes are compared first, so a mismatch reports the two counts before the whole list.
    QCOMPARE(read.events.size(), given.events.size());
    QCOMPARE(read.events, given.events);
}

void TstXmlReplay::refusesWhatTheWriterNeverWrites_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Each row breaks a rule the writer's output keeps: unterminated markup, references that are
    // unknown or name no allowed character, a bare ampersand, a comment, an end tag without a
    // start, text outside the element, and an unquoted attribute.
    QTest::newRow("attribute cut off") << QByteArray("<A x=\"1></A>");
    QTest::newRow("tag cut off") << QByteArray("<A><B");
    QTest::newRow("unknown reference") << QByteArray("<A>&nbsp;</A>");
    QTest::newRow("reference to nothing") << QByteArray("<A>&#0;</A>");
    QTest::newRow("reference past Unicode") << QByteArray("<A>&#x110000;</A>");
    QTest::newRow("surrogate reference") << QByteArray("<A>&#xD800;</A>");
    QTest::newRow("ampersand alone") << QByteArray("<A>a & b</A>");
    QTest::newRow("comment") << QByteArray("<A><!-- c --></A>");
    QTest::newRow("end tag without start") << QByteArray("</A>");
    QTest::newRow("text outside") << QByteArray("loose<A/>");
    QTest::newRow("attribute without quotes") << QByteArray("<A x=1/>");
}

void TstXmlReplay::refusesWhatTheWriterNeverWrites()
{
    QFETCH(QByteArray, bytes);
    EventLog read;
    XmlReplay replay(read);
    // XmlReplay takes the whole array at once, and replay returns false when it meets a problem.
    QVERIFY(!replay.replay(bytes));
    QVERIFY(!replay.problem().isEmpty());
    // Nothing more is told after a problem, and it stays.
    const qsizetype told = read.events.size();
    // Once a problem is kept, even a well-formed element is refused.
    QVERIFY(!replay.replay("<B/>"));
    QCOMPARE(read.events.size(), told);
}

QTEST_GUILESS_MAIN(TstXmlReplay)
#include "tst_xmlreplay.moc"
