#include "base/codepage.h"

#include <QStringDecoder>
#include <QTest>

using namespace Qt::StringLiterals;

// The one code-page module: Paradox table text and the program's own ANSI files.
class TstCodePage : public QObject
{
    Q_OBJECT
private slots:
    void builtInTablesMatchTheConverter_data();
    void builtInTablesMatchTheConverter();
    void undefinedBytes_data();
    void undefinedBytes();
    void oneQuestionMarkPerCharacter_data();
    void oneQuestionMarkPerCharacter();
    void ansiFilesKeepEveryByte();
};

void TstCodePage::builtInTablesMatchTheConverter_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QByteArray>("converter");
    for (int n : {437, 850, 852, 866})
        QTest::addRow("%d", n) << n << "IBM" + QByteArray::number(n);
    for (int n : {1250, 1251, 1252})
        QTest::addRow("%d", n) << n << "windows-" + QByteArray::number(n);
}

// The built-in tables are read on every platform; where the platform has a converter too,
// both must read every byte it defines alike, or the same table would read differently here.
void TstCodePage::builtInTablesMatchTheConverter()
{
    QFETCH(int, number);
    QFETCH(QByteArray, converter);
    QStringDecoder decoder(converter.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        QSKIP("No converter for this code page on this platform");
    const CodePage codePage(number);
    QCOMPARE(codePage.number(), number);
    // The lower half is ASCII in every table (IBM converters move some control characters).
    for (int b = 128; b < 256; ++b) {
        const char byte = char(b);
        const QString expected = decoder.decode(QByteArrayView(&byte, 1));
        if (expected.size() != 1 || expected.at(0) == QChar::ReplacementCharacter)
            continue;
        QCOMPARE(codePage.decode(&byte, 1), expected);
        bool lossless = false;
        QCOMPARE(codePage.encode(expected, &lossless), QByteArray(1, byte));
        QVERIFY(lossless);
    }
}

void TstCodePage::undefinedBytes_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("character");
    QTest::newRow("1252-0x81") << 1252 << 0x81 << 0x81;
    QTest::newRow("1252-0x9d") << 1252 << 0x9D << 0x9D;
    QTest::newRow("1250-0x83") << 1250 << 0x83 << 0x83;
    QTest::newRow("1251-0x98") << 1251 << 0x98 << 0x98;
    QTest::newRow("852-0xaa") << 852 << 0xAA << 0xFFFD;
}

// An undefined byte of 0x80..0x9F reads as the control character of its value and is written
// back as it was; above, it reads as U+FFFD, which is written as '?'.
void TstCodePage::undefinedBytes()
{
    QFETCH(int, number);
    QFETCH(int, byte);
    QFETCH(int, character);
    const CodePage codePage(number);
    const QByteArray bytes(1, char(byte));
    const QString text = codePage.decode(bytes);
    QCOMPARE(text, QString(QChar(char16_t(character))));
    bool lossless = false;
    const QByteArray written = codePage.encode(text, &lossless);
    QCOMPARE(lossless, character != 0xFFFD);
    QCOMPARE(written, lossless ? bytes : QByteArray("?"));
}

void TstCodePage::oneQuestionMarkPerCharacter_data()
{
    QTest::addColumn<int>("number");
    QTest::newRow("1252") << 1252;
    QTest::newRow("437") << 437;
    QTest::newRow("866") << 866;
}

void TstCodePage::oneQuestionMarkPerCharacter()
{
    QFETCH(int, number);
    bool lossless = true;
    // A character beyond U+FFFF is two UTF-16 units and one character.
    QCOMPARE(CodePage(number).encode(u"a\U0001F600b\u4E00c"_s, &lossless), QByteArray("a?b?c"));
    QVERIFY(!lossless);
    QCOMPARE(encodeAnsi(u"Gr\u00FC\u00DFe \U0001F600"_s), QByteArray("Gr\xFC\xDF" "e ?"));
}

void TstCodePage::ansiFilesKeepEveryByte()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = decodeAnsi(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(text.at(0x80), QChar(0x20AC));
    QCOMPARE(text.at(0x9F), QChar(0x0178));
    QCOMPARE(text.at(0xE9), QChar(0x00E9));
    QCOMPARE(encodeAnsi(text), all);
    QCOMPARE(CodePage(1252).decode(all), text);
}

QTEST_GUILESS_MAIN(TstCodePage)
#include "tst_codepage.moc"
