/*
 * Tests XmlDocument and XmlElement through the bytes they produce. The tests cover escaping in
 * text and attribute values, the indented CR LF layout, when an element is written self-closing,
 * the order of attributes, the rule of a single document element, clearing, and writing to devices
 * and files. Errors arrive as a thrown Failure whose message is checked, including the system's
 * reason when a FillingDevice runs out of room. Saving must replace an earlier file and, when it
 * fails, leave no file in the folder. One test parses the output with QXmlStreamReader to show
 * that values come back unchanged.
 */
#include "base/failure.h"
#include "xmldocument.h"
#include "fillingdevice.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <cerrno>
#include <cstring>

class TstXmlDocument : public QObject
{
    Q_OBJECT

private slots:
    void escapes_data();
    void escapes();
    void layout();
    void emptyElementOnlyWithoutText();
    void attributesKeepSetOrder();
    void secondDocumentElementRejected();
    void clearStartsOver();
    void writesToDevice();
    void writeToUnwritableDeviceFails();
    void readerGetsTheValuesBack();
    void fullDiskGivesTheSystemsReason();
    void saveWritesFile();
    void failedSaveNamesFileAndLeavesNoFile();
};

// Text and attribute value as written for one input text.
void TstXmlDocument::escapes_data()
{
    // Each row gives one input and the bytes expected for it in element text and in the attribute
    // value. The two differ where only one of those places needs a reference.
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("inText");
    QTest::addColumn<QByteArray>("inAttribute");
    QTest::newRow("plain")        << "Kitchen 2"               << QByteArray("Kitchen 2")         << QByteArray("Kitchen 2");
    QTest::newRow("ampersand")    << "A&B"                     << QByteArray("A&amp;B")           << QByteArray("A&amp;B");
    QTest::newRow("less-than")    << "a<b"                     << QByteArray("a&lt;b")            << QByteArray("a&lt;b");
    QTest::newRow("greater-than") << "a>b"                     << QByteArray("a>b")               << QByteArray("a>b");
    // In text, a '>' that follows ']]' becomes &gt;, because ']]>' may not appear raw in content.
    // In an attribute value it stays as it is.
    QTest::newRow("cdata-end")    << "x]]>y"                   << QByteArray("x]]&gt;y")          << QByteArray("x]]>y");
    // The double quote needs a reference only in the attribute, whose value is delimited by double
    // quotes. The apostrophe needs one nowhere.
    QTest::newRow("double-quote") << "6\" door"                << QByteArray("6\" door")          << QByteArray("6&#34; door");
    QTest::newRow("apostrophe")   << "Smith's"                 << QByteArray("Smith's")           << QByteArray("Smith's");
    // A line feed stays raw in text. In an attribute it becomes a reference, because a reader
    // normalizes a raw one to a blank.
    QTest::newRow("line-feed")    << "one\ntwo"                << QByteArray("one\ntwo")          << QByteArray("one&#xA;two");
    // A reader reads a raw CR (or CR LF) in text as LF: the CR goes as a reference.
    QTest::newRow("cr-lf")        << "one\r\ntwo"              << QByteArray("one&#13;\ntwo")    << QByteArray("one&#13;&#xA;two");
    QTest::newRow("lone-cr")      << "one\rtwo"                << QByteArray("one&#13;two")       << QByteArray("one&#13;two");
    // A reader turns a raw tab in an attribute value into a blank; in text it stays a tab.
    QTest::newRow("tab")          << "a\tb"                    << QByteArray("a\tb")              << QByteArray("a&#9;b");
    // Non-ASCII characters and DEL come out as decimal references, so the output stays ASCII: é is
    // 233 and € is 8364.
    QTest::newRow("e-acute")      << QString::fromUtf8("Café") << QByteArray("Caf&#233;")         << QByteArray("Caf&#233;");
    QTest::newRow("no-break-space") << QString(QChar(0xA0))    << QByteArray("&#160;")            << QByteArray("&#160;");
    QTest::newRow("delete")       << QString(QChar(0x7F))      << QByteArray("&#127;")            << QByteArray("&#127;");
    QTest::newRow("euro")         << QString::fromUtf8("5 €")  << QByteArray("5 &#8364;")         << QByteArray("5 &#8364;");
    // A character outside the BMP becomes one reference for the whole code point (128512), not two
    // references for its surrogate halves.
    QTest::newRow("outside-bmp")  << QString::fromUtf8("a😀b") << QByteArray("a&#128512;b")       << QByteArray("a&#128512;b");
    // Characters XML cannot carry at all are left out rather than make the file unreadable.
    QTest::newRow("control-char") << QStringLiteral("a\x01" "b") << QByteArray("ab")             << QByteArray("ab");
    // A lone high surrogate and the non-character 0xFFFF are dropped in both places, just like the
    // control character above.
    QTest::newRow("lone-surrogate") << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"))
                                    << QByteArray("ab") << QByteArray("ab");
    QTest::newRow("non-character") << (QStringLiteral("a") + QChar(0xFFFF)) << QByteArray("a") << QByteArray("a");
}

void TstXmlDocument::escapes()
{
    QFETCH(QString, input);
    QFETCH(QByteArray, inText);
    QFETCH(QByteArray, inAttribute);

    XmlDocument document;
    auto element = XmlDocument::createElement(QStringLiteral("E"));
    element->setAttribute(QStringLiteral("a"), input);
    element->appendText(input);
    document.appendElement(std::move(element));

    // The element has no child elements, so it stays on one line: attribute, then text, then the
    // end tag and CR LF.
    QCOMPARE(document.toByteArray(), "<E a=\"" + inAttribute + "\">" + inText + "</E>\r\n");
}

void TstXmlDocument::layout()
{
    XmlDocument document;
    document.appendProcessingInstruction(QStringLiteral("xml"),
                                         QStringLiteral("version=\"1.0\" encoding=\"UTF-8\""));
    // appendElement returns a reference to the element the document now holds, so children are
    // added to it in place.
    XmlElement &root = document.appendElement(XmlDocument::createElement(QStringLiteral("Root")));
    XmlElement &first = root.appendChild(QStringLiteral("First"));
    first.appendTextChild(QStringLiteral("Leaf"), QStringLiteral("value"));
    XmlElement &deeper = first.appendChild(QStringLiteral("Deeper"));
    deeper.appendChild(QStringLiteral("Deepest")).setAttribute(QStringLiteral("Name"), QStringLiteral("x"));
    deeper.appendTextChild(QStringLiteral("Note"), QStringLiteral("line one\r\nline two"));
    root.appendChild(QStringLiteral("Second"));
    // Texts around an element: each element still starts a line, the end tag follows the last text.
    XmlElement &mixed = root.appendChild(QStringLiteral("Mixed"));
    mixed.appendText(QStringLiteral("before"));
    mixed.appendChild(QStringLiteral("Inner"));
    mixed.appendText(QStringLiteral("after"));

    // Each level is indented two more spaces. An element with only text stays on one line, a
    // childless one without text is self-closing, and each line ends in CR LF.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<Root>\r\n"
        "  <First>\r\n"
        "    <Leaf>value</Leaf>\r\n"
        "    <Deeper>\r\n"
        "      <Deepest Name=\"x\"/>\r\n"
        "      <Note>line one&#13;\nline two</Note>\r\n"
        "    </Deeper>\r\n"
        "  </First>\r\n"
        "  <Second/>\r\n"
        "  <Mixed>before\r\n"
        "    <Inner/>\r\n"
        "after</Mixed>\r\n"
        "</Root>\r\n";
    QCOMPARE(document.toByteArray(), expected);
}

void TstXmlDocument::emptyElementOnlyWithoutText()
{
    XmlDocument document;
    XmlElement &root = document.appendElement(XmlDocument::createElement(QStringLiteral("R")));
    root.appendChild(QStringLiteral("NoText"));
    // An empty string and a null QString both count as text, so both get a start and an end tag.
    root.appendTextChild(QStringLiteral("EmptyText"), QStringLiteral(""));
    root.appendTextChild(QStringLiteral("NullText"), QString());   // a NULL column reads as this
    XmlElement &twoTexts = root.appendChild(QStringLiteral("TwoTexts"));
    twoTexts.appendText(QStringLiteral("a"));
    twoTexts.appendText(QStringLiteral("b"));

    QCOMPARE(document.toByteArray(),
             QByteArray("<R>\r\n"
                        "  <NoText/>\r\n"
                        "  <EmptyText></EmptyText>\r\n"
                        "  <NullText></NullText>\r\n"
                        "  <TwoTexts>ab</TwoTexts>\r\n"
                        "</R>\r\n"));
    // hasText is false only for the element that never had text appended; a null text still
    // counts.
    QVERIFY(!root.firstChildElement(QStringLiteral("NoText"))->hasText());
    QVERIFY(root.firstChildElement(QStringLiteral("NullText"))->hasText());
    // Two appended pieces read back as one text.
    QCOMPARE(root.firstChildElement(QStringLiteral("TwoTexts"))->text(), QStringLiteral("ab"));
}

void TstXmlDocument::attributesKeepSetOrder()
{
    XmlDocument document;
    XmlElement &root = document.appendElement(XmlDocument::createElement(QStringLiteral("R")));
    root.setAttribute(QStringLiteral("B"), QStringLiteral("1"));
    root.setAttribute(QStringLiteral("A"), QStringLiteral("2"));
    root.setAttribute(QStringLiteral("C"), QStringLiteral("3"));
    root.setAttribute(QStringLiteral("B"), QStringLiteral("4"));   // replaced where it stands
    // A null value still sets the attribute. It is written as an empty value and reads back as
    // non-null.
    root.setAttribute(QStringLiteral("E"), QString());

    QCOMPARE(document.toByteArray(), QByteArray("<R B=\"4\" A=\"2\" C=\"3\" E=\"\"/>\r\n"));
    QCOMPARE(root.attribute(QStringLiteral("B")), QStringLiteral("4"));
    QVERIFY(root.hasAttribute(QStringLiteral("E")));
    QVERIFY(!root.attribute(QStringLiteral("E")).isNull());
    // Only an attribute never set reads back as a null QString.
    QVERIFY(root.attribute(QStringLiteral("Z")).isNull());
}

void TstXmlDocument::secondDocumentElementRejected()
{
    XmlDocument document;
    document.appendElement(XmlDocument::createElement(QStringLiteral("Root")));
    // The second appendElement throws Failure, and the output still holds only the first element.
    QVERIFY_THROWS_EXCEPTION(Failure, document.appendElement(XmlDocument::createElement(QStringLiteral("Other"))));
    QCOMPARE(document.toByteArray(), QByteArray("<Root/>\r\n"));
}

void TstXmlDocument::clearStartsOver()
{
    XmlDocument document;
    document.appendProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\""));
    document.appendElement(XmlDocument::createElement(QStringLiteral("Old")))
        .appendTextChild(QStringLiteral("Child"), QStringLiteral("old"));

    // clear drops processing instructions and elements alike, and afterwards the document accepts
    // a new document element.
    document.clear();
    QVERIFY(document.isEmpty());
    QCOMPARE(document.documentElement(), nullptr);
    QCOMPARE(document.toByteArray(), QByteArray());

    document.appendElement(XmlDocument::createElement(QStringLiteral("New")));
    QCOMPARE(document.toByteArray(), QByteArray("<New/>\r\n"));
}

void TstXmlDocument::writesToDevice()
{
    XmlDocument document;
    document.appendElement(XmlDocument::createElement(QStringLiteral("R")))
        .appendTextChild(QStringLiteral("T"), QString::fromUtf8("Zoë"));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    document.write(buffer);
    // write to a device produces the same bytes as toByteArray.
    QCOMPARE(buffer.data(), document.toByteArray());
    QCOMPARE(buffer.data(), QByteArray("<R>\r\n  <T>Zo&#235;</T>\r\n</R>\r\n"));
}

void TstXmlDocument::writeToUnwritableDeviceFails()
{
    XmlDocument document;
    document.appendElement(XmlDocument::createElement(QStringLiteral("R")));
    QBuffer closed;
    // Both a buffer that was never opened and one opened read-only make write throw.
    QVERIFY_THROWS_EXCEPTION(Failure, document.write(closed));
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    QVERIFY_THROWS_EXCEPTION(Failure, document.write(readOnly));
}

// What a conforming reader makes of the written values: every character the export can carry
// comes back as it was, in attributes as well as in text.
void TstXmlDocument::readerGetsTheValuesBack()
{
    // One value holds every case that needs care: tab, quotes, LF, CR LF, lone CR, markup
    // characters and a non-ASCII letter.
    const QString value = QStringLiteral("tab\there \"quoted\" line\nbreak cr\r\nlone\rend & <x> caf\u00e9");
    XmlDocument document;
    XmlElement &root = document.appendElement(XmlDocument::createElement(QStringLiteral("R")));
    root.setAttribute(QStringLiteral("Name"), value);
    root.appendText(value);

    QXmlStreamReader reader(document.toByteArray());
    QVERIFY(reader.readNextStartElement());
    // The attribute's tab, LF and CR survive the reader's normalization only because each was
    // written as a reference.
    QCOMPARE(reader.attributes().value(QStringLiteral("Name")).toString(), value);
    // A raw CR in element text would come back as LF (CR LF as LF alone).
    QCOMPARE(reader.readElementText(), value);
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
}

void TstXmlDocument::fullDiskGivesTheSystemsReason()
{
    XmlDocument document;
    XmlElement &root = document.appendElement(XmlDocument::createElement(QStringLiteral("R")));
    // Fifty text children make the output far longer than the 100 bytes the device accepts.
    for (int i = 0; i < 50; ++i)
        root.appendTextChild(QStringLiteral("Line"), QStringLiteral("some text"));
    // The disk fills up part-way through the write.
    FillingDevice device(100);
    try {
        document.write(device);
        QFAIL("writing to a full disk succeeded");
    } catch (const Failure &failure) {
        // The message is a fixed prefix followed by the system's text for ENOSPC.
        QCOMPARE(failure.message(), QStringLiteral("Writing the XML document failed: ")
                                        + QString::fromLocal8Bit(std::strerror(ENOSPC)));
    }
}

void TstXmlDocument::saveWritesFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("out.xml"));
    {
        QFile existing(fileName);   // an earlier export of the same name is replaced
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write(QByteArray(4096, 'x'));
    }

    XmlDocument document;
    document.appendProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\""));
    document.appendElement(XmlDocument::createElement(QStringLiteral("R")));
    document.save(fileName);

    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file holds exactly the new document; none of the 4096 bytes written before are left.
    QCOMPARE(file.readAll(), QByteArray("<?xml version=\"1.0\"?>\r\n<R/>\r\n"));
    // Only out.xml is in the folder, so save leaves no other file behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.xml")});
}

void TstXmlDocument::failedSaveNamesFileAndLeavesNoFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A folder that cannot exist: its parent is a plain file.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString fileName = blocker + QStringLiteral("/inbox/out.xml");

    XmlDocument document;
    document.appendElement(XmlDocument::createElement(QStringLiteral("R")));
    try {
        document.save(fileName);
        QFAIL("saving into a missing folder succeeded");
    } catch (const Failure &failure) {
        // The message names the target file in native separators.
        QVERIFY2(failure.message().contains(QDir::toNativeSeparators(fileName)), qPrintable(failure.message()));
    }
    QVERIFY(!QFile::exists(fileName));
    // Hidden files are listed too, so any leftover file next to the blocker would make this
    // comparison fail.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("blocker")});
}

QTEST_GUILESS_MAIN(TstXmlDocument)
#include "tst_xmldocument.moc"
