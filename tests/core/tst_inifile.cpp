/*
 * Tests the settings-file class IniFile against a Windows settings file kept in the test data and
 * against small files written into temporary folders. Each test builds an IniFile from a path, or
 * from a name and bytes, reads or writes values, and usually calls save and compares the bytes on
 * disk with an exact expected string. The expected strings pin down the output format: line ends,
 * where new keys and sections go, and when the file is code page 1252 or UTF-8 with a mark.
 * isModified is true after a changing write and false after save. A save that cannot write throws
 * Failure. Hostile files are read under a watchdog and a memory bound.
 */
#include "base/settings/inifile.h"
#include "base/codepage.h"
#include "base/failure.h"

#include "hostilefiles.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "writeprotection.h"

#include <optional>

// A Qt Test class: each private slot is one test, and each _data slot supplies the rows that its
// namesake runs once per row.
class TstIniFile : public QObject
{
    Q_OBJECT

private slots:
    void readsWindowsFile_data();
    void readsWindowsFile();
    void readsIntegersAndBooleans_data();
    void readsIntegersAndBooleans();
    void overwritesEntryInPlace();
    void appendsMissingKeysAndSections_data();
    void appendsMissingKeysAndSections();
    void erasesSectionsAndKeys();
    void savesInAnsiCodePage_data();
    void savesInAnsiCodePage();
    void keepsByteOrderMark();
    void lineBreaksCannotSplitAnEntry();
    void refusesWriteProtectedFile();
    void missingFileIsEmptyAndCreatedOnSave();
    void readsUtf8WithoutMark();
    void refusesWhatIsNoSettingsFile_data();
    void refusesWhatIsNoSettingsFile();

private:
    // Returns an empty array when the file cannot be opened, so a missing file compares as empty
    // bytes instead of failing here.
    static QByteArray readBytes(const QString &fileName);
    static QString writeFile(const QTemporaryDir &dir, const QByteArray &bytes);
};

QByteArray TstIniFile::readBytes(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Always names the file Outbridge.INI in the given folder, replacing it on each call. It stops the
// whole run with qFatal when not every byte is written, because every later comparison would then
// be meaningless.
QString TstIniFile::writeFile(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString fileName = dir.filePath(QStringLiteral("Outbridge.INI"));
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test file");
    return fileName;
}

void TstIniFile::readsWindowsFile_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("exact-case") << "SYSTEM" << "SaveLog" << "1";
    QTest::newRow("key-any-case") << "system" << "AUTOFE" << "1";
    QTest::newRow("duplicate-key-first-wins") << "SYSTEM" << "AutoFE" << "1";
    QTest::newRow("blanks-around-equals") << "SYSTEM" << "nodetrunc" << "14";
    QTest::newRow("semicolon-inside-value") << "SYSTEM" << "Note" << "first;second ; not a comment";
    QTest::newRow("section-any-case") << "MICROVELLUM" << "Inbox" << "C:\\MicroVellum\\Inbox Folder";
    QTest::newRow("backslashes-kept") << "MicroVellum" << "DataPath" << "C:\\Takeoff\\Data";
    QTest::newRow("code-page-1252") << "MICROVELLUM" << "FE_Left" << QStringLiteral("Caf\u00e9 End");
    QTest::newRow("single-quotes-stripped") << "MICROVELLUM" << "FE_Right" << "Right Fin End";
    QTest::newRow("unbalanced-quote-kept") << "MICROVELLUM" << "Unbalanced" << "\"abc";
    QTest::newRow("empty-value-not-default") << "MICROVELLUM" << "Empty" << "";
    QTest::newRow("commented-key-missing") << "MICROVELLUM" << "Hidden" << "<default>";
    QTest::newRow("key-of-other-section") << "SYSTEM" << "Inbox" << "<default>";
    QTest::newRow("comma-list-one-text") << "Riverside" << "MRU_PHASE" << "12,15,3";
    QTest::newRow("missing-section") << "OPTIONS" << "MILEINDEX" << "<default>";
}

void TstIniFile::readsWindowsFile()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    const IniFile ini(testpaths::testData(QStringLiteral("settings-windows/Outbridge.INI")));
    QCOMPARE(ini.readString(section, key, QStringLiteral("<default>")), expected);
    // "<default>" marks a key that must be absent, so valueExists must be true exactly when the
    // row expects other text; an empty value, as in "empty-value-not-default", therefore counts as
    // present.
    QCOMPARE(ini.valueExists(section, key), expected != QLatin1String("<default>"));
}

void TstIniFile::readsIntegersAndBooleans_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("integer");
    QTest::addColumn<bool>("boolean");

    // Defaults in the test: 77 and true.
    QTest::newRow("decimal") << QByteArray("12") << 12 << true;
    QTest::newRow("zero-is-false") << QByteArray("0") << 0 << false;
    QTest::newRow("any-number-is-true") << QByteArray("2") << 2 << true;
    QTest::newRow("negative") << QByteArray("-1") << -1 << true;
    QTest::newRow("plus-sign") << QByteArray("+5") << 5 << true;
    QTest::newRow("blanks-around") << QByteArray("  7  ") << 7 << true;
    QTest::newRow("quoted-number") << QByteArray("\"9\"") << 9 << true;
    // Both "$" and "0x" mark hexadecimal: $1F is 31 and 0x10 is 16. $FFFFFFFF fills all 32 bits
    // and reads as -1, while decimal 2147483648, one past the largest int, gives the default 77.
    QTest::newRow("hex-dollar") << QByteArray("$1F") << 31 << true;
    QTest::newRow("hex-0x") << QByteArray("0x10") << 16 << true;
    QTest::newRow("hex-all-bits") << QByteArray("$FFFFFFFF") << -1 << true;
    QTest::newRow("largest") << QByteArray("2147483647") << 2147483647 << true;
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit in int before the
    // minus is applied.
    QTest::newRow("smallest") << QByteArray("-2147483648") << int(-2147483647 - 1) << true;
    QTest::newRow("overflow-default") << QByteArray("2147483648") << 77 << true;
    // Text that is no whole integer gives the defaults of both reads: 77 from readInteger and true
    // from readBool, which is why the boolean column stays true where the integer fails.
    QTest::newRow("word-default") << QByteArray("yes") << 77 << true;
    QTest::newRow("trailing-text-default") << QByteArray("12abc") << 77 << true;
    QTest::newRow("decimal-point-default") << QByteArray("1.5") << 77 << true;
    QTest::newRow("empty-default") << QByteArray("") << 77 << true;
}

void TstIniFile::readsIntegersAndBooleans()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, integer);
    QFETCH(bool, boolean);

    QTemporaryDir dir;
    // The key is stored as "Value" but read as "value", so every row also checks that key lookup
    // ignores case.
    const QString fileName = writeFile(dir, "[S]\r\nValue=" + stored + "\r\n");
    const IniFile ini(fileName);
    QCOMPARE(ini.readInteger(QStringLiteral("S"), QStringLiteral("value"), 77), integer);
    QCOMPARE(ini.readBool(QStringLiteral("S"), QStringLiteral("value"), true), boolean);
    // A missing key returns the default false on every row, whatever the stored value is.
    QCOMPARE(ini.readBool(QStringLiteral("S"), QStringLiteral("missing"), false), false);
}

void TstIniFile::overwritesEntryInPlace()
{
    QTemporaryDir dir;
    const QByteArray original = readBytes(testpaths::testData(QStringLiteral("settings-windows/Outbridge.INI")));
    const QString fileName = writeFile(dir, original);

    IniFile ini(fileName);
    ini.writeBool(QStringLiteral("SYSTEM"), QStringLiteral("AutoFE"), false);        // found as "autofe = 1"
    ini.writeInteger(QStringLiteral("system"), QStringLiteral("NODETRUNC"), 20);     // "  NodeTrunc  =  14 "
    ini.writeString(QStringLiteral("MICROVELLUM"), QStringLiteral("FE_Left"), QStringLiteral("Fin\u00e9"));
    ini.writeString(QStringLiteral("Riverside"), QStringLiteral("MRU_PHASE"), QStringLiteral("12,15,3,8"));
    ini.writeString(QStringLiteral("SYSTEM"), QStringLiteral("SaveLog"), QStringLiteral("1"));   // unchanged
    QVERIFY(ini.isModified());
    ini.save();

    // Only the touched lines change, in place. The key keeps its spelling in the file ("autofe"),
    // and NodeTrunc keeps its leading blanks and the blanks around '=' but loses the trailing
    // blank. The é in Fin\xe9 stays one 1252 byte, and the unchanged SaveLog line is left alone.
    QByteArray expected = original;
    expected.replace("autofe = 1\r\n", "autofe = 0\r\n");
    expected.replace("  NodeTrunc  =  14 \r\n", "  NodeTrunc  =  20\r\n");
    expected.replace("FE_Left=Caf\xe9 End\r\n", "FE_Left=Fin\xe9\r\n");
    expected.replace("MRU_PHASE=12,15,3\r\n", "MRU_PHASE=12,15,3,8\r\n");
    QCOMPARE(readBytes(fileName), expected);
    QVERIFY(!ini.isModified());

    // Rewriting what is there changes nothing.
    IniFile again(fileName);
    // The stored key is spelled "NodeTrunc", so this also checks that a case-different spelling
    // still finds the line whose value already matches.
    again.writeInteger(QStringLiteral("SYSTEM"), QStringLiteral("nodetrunc"), 20);
    QVERIFY(!again.isModified());
}

void TstIniFile::appendsMissingKeysAndSections_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QByteArray>("after");

    // A new key goes after the section's last entry, ahead of the blank line and comment that lead
    // into the next section, so "; about B" stays with [B].
    QTest::newRow("key-after-last-entry-before-blank")
        << QByteArray("[A]\r\nx=1\r\n\r\n; about B\r\n[B]\r\ny=2\r\n") << "a"
        << QByteArray("[A]\r\nx=1\r\nNew=v\r\n\r\n; about B\r\n[B]\r\ny=2\r\n");
    QTest::newRow("key-into-empty-section")
        << QByteArray("[A]\r\n[B]\r\n") << "A" << QByteArray("[A]\r\nNew=v\r\n[B]\r\n");
    // A last line without a break gets one before the new entry is added.
    QTest::newRow("key-into-last-section-no-final-break")
        << QByteArray("[A]\r\nx=1") << "A" << QByteArray("[A]\r\nx=1\r\nNew=v\r\n");
    // New lines copy the file's own line end, so a "\n" file stays "\n".
    QTest::newRow("unix-line-ends-kept")
        << QByteArray("[A]\nx=1\n") << "A" << QByteArray("[A]\nx=1\nNew=v\n");
    // A new section is appended after one blank line. In the next row the file already ends with a
    // blank line, and no second one is added.
    QTest::newRow("section-at-end")
        << QByteArray("[A]\r\nx=1\r\n") << "C" << QByteArray("[A]\r\nx=1\r\n\r\n[C]\r\nNew=v\r\n");
    QTest::newRow("section-after-trailing-blank")
        << QByteArray("[A]\nx=1\n\n") << "C" << QByteArray("[A]\nx=1\n\n[C]\nNew=v\n");
    // An empty file has no line end to copy, so "\r\n" is used.
    QTest::newRow("new-file-windows-line-ends")
        << QByteArray() << "C" << QByteArray("[C]\r\nNew=v\r\n");
}

void TstIniFile::appendsMissingKeysAndSections()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QByteArray, after);

    QTemporaryDir dir;
    const QString fileName = writeFile(dir, before);
    IniFile ini(fileName);
    // The rows pass the section as "a" or "A"; "a" finds "[A]", so section lookup ignores case
    // when writing too.
    ini.writeString(section, QStringLiteral("New"), QStringLiteral("v"));
    ini.save();
    QCOMPARE(readBytes(fileName), after);
}

void TstIniFile::erasesSectionsAndKeys()
{
    QTemporaryDir dir;
    // The file holds x and X in one section and the sections [A] and [a], so these checks cover
    // names that differ only in case.
    const QString fileName = writeFile(dir, "; top\r\n[A]\r\nx=1\r\nX=2\r\ny=3\r\n[B]\r\nz=4\r\n[a]\r\nw=5\r\n");
    IniFile ini(fileName);
    QVERIFY(ini.sectionExists(QStringLiteral("b")));
    QVERIFY(!ini.sectionExists(QStringLiteral("C")));
    // sections lists each name once under its first spelling. keys("a") gives x and y: the two
    // spellings of x count once, and w from the later [a] is not listed.
    QCOMPARE(ini.sections(), QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    QCOMPARE(ini.keys(QStringLiteral("a")), QStringList({QStringLiteral("x"), QStringLiteral("y")}));

    ini.deleteKey(QStringLiteral("A"), QStringLiteral("X"));   // both spellings go
    QVERIFY(!ini.valueExists(QStringLiteral("A"), QStringLiteral("x")));
    QCOMPARE(ini.readString(QStringLiteral("A"), QStringLiteral("y")), QStringLiteral("3"));

    ini.eraseSection(QStringLiteral("a"));                     // every section of that name
    QVERIFY(!ini.sectionExists(QStringLiteral("A")));
    ini.save();
    // After the key and both sections are erased, the leading comment and [B] remain byte for
    // byte.
    QCOMPARE(readBytes(fileName), QByteArray("; top\r\n[B]\r\nz=4\r\n"));
}

void TstIniFile::savesInAnsiCodePage_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("bytes");

    // e-acute and the euro and dash signs exist in code page 1252: the file stays in it.
    QTest::newRow("fits-1252") << QStringLiteral("Caf\u00e9 \u20ac5 \u2014")
                               << QByteArray("[S]\r\nText=Caf\xe9 \x80" "5 \x97\r\n");
    // Omega, Cyrillic and characters beyond 16 bits do not: the whole file turns to UTF-8
    // with a byte-order mark rather than losing them as "?".
    QTest::newRow("greek") << QStringLiteral("Caf\u00e9 \u03a9")
                           << QByteArray("\xEF\xBB\xBF[S]\r\nText=Caf\xC3\xA9 \xCE\xA9\r\n");
    // The expected bytes take the Cyrillic letters from toUtf8 of the same text, so only the mark
    // and the surrounding layout are spelled out by hand.
    QTest::newRow("cyrillic-inbox") << QStringLiteral("/home/\u041f\u0451\u0442\u0440/MVInbox")
                                    << QByteArray("\xEF\xBB\xBF[S]\r\nText=/home/") + QStringLiteral("\u041f\u0451\u0442\u0440").toUtf8()
            + QByteArray("/MVInbox\r\n");
    QTest::newRow("emoji") << QStringLiteral("a\U0001F600")
                           << QByteArray("\xEF\xBB\xBF[S]\r\nText=a\xF0\x9F\x98\x80\r\n");
    // A literal "?" exists in 1252, so it alone does not switch the file to UTF-8.
    QTest::newRow("question-mark-fits") << QStringLiteral("Phase?1") << QByteArray("[S]\r\nText=Phase?1\r\n");
}

void TstIniFile::savesInAnsiCodePage()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    // Starts from an empty file, so the saved file holds only the one entry; the reread below
    // checks that the bytes decode back to the same text.
    const QString fileName = writeFile(dir, QByteArray());
    IniFile ini(fileName);
    ini.writeString(QStringLiteral("S"), QStringLiteral("Text"), value);
    ini.save();
    QCOMPARE(readBytes(fileName), bytes);
    QCOMPARE(IniFile(fileName).readString(QStringLiteral("S"), QStringLiteral("Text")), value);

    // Once every character fits again, the file goes back to code page 1252.
    IniFile again(fileName);
    again.writeString(QStringLiteral("S"), QStringLiteral("Text"), QStringLiteral("plain"));
    again.save();
    // Switching back to 1252 also drops the byte-order mark.
    QCOMPARE(readBytes(fileName), QByteArray("[S]\r\nText=plain\r\n"));

    // Every byte survives a read and a write unchanged.
    QByteArray allBytes;
    // Every byte from 32 to 255 goes through both decode and encode pairs and must come back
    // unchanged.
    for (int b = 32; b < 256; ++b)
        allBytes.append(char(b));
    QCOMPARE(encodeAnsi(decodeAnsi(allBytes)), allBytes);
    QCOMPARE(encodeAnsiOrUtf8(decodeAnsiOrUtf8(allBytes)), allBytes);
}

void TstIniFile::keepsByteOrderMark()
{
    QTemporaryDir dir;
    const QString fileName = writeFile(dir, "\xEF\xBB\xBF[S]\r\nText=Caf\xC3\xA9\r\n");
    IniFile ini(fileName);
    QCOMPARE(ini.readString(QStringLiteral("S"), QStringLiteral("Text")), QStringLiteral("Caf\u00e9"));
    ini.writeString(QStringLiteral("S"), QStringLiteral("Text"), QStringLiteral("\u03a9"));
    ini.save();
    // A file that starts with a mark stays UTF-8 with the mark when saved, even though Ω would
    // also have forced that.
    QCOMPARE(readBytes(fileName), QByteArray("\xEF\xBB\xBF[S]\r\nText=\xCE\xA9\r\n"));

    // Only the first mark is the file's: a second one is text, read and written back as such.
    const QByteArray twoMarks[] = {QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[S]\r\n"),
                                   QByteArray("\xFF\xFE\xFF\xFE[\0S\0]\0", 10)};
    // The second array is UTF-16 little-endian with the mark FF FE twice; its length, 10, is given
    // because it contains zero bytes. In both arrays the first mark is dropped and the second is
    // left as U+FEFF at the start of text().
    for (const QByteArray &bytes : twoMarks)
        QCOMPARE(IniFile(QStringLiteral("marks.ini"), bytes).text().left(4), QStringLiteral("\uFEFF[S]"));
    const QString marked = QStringLiteral("\uFEFF\u03a9");
    // A U+FEFF that leads the text survives encode and decode, and is not taken for the file's
    // mark and dropped.
    QCOMPARE(decodeAnsiOrUtf8(encodeAnsiOrUtf8(marked)), marked);
}

void TstIniFile::lineBreaksCannotSplitAnEntry()
{
    QTemporaryDir dir;
    const QString fileName = writeFile(dir, "[SYSTEM]\r\nSaveLog=0\r\n");
    IniFile ini(fileName);
    // Both the value and the section name carry line breaks that, written raw, would add a
    // [SYSTEM] line setting SaveLog=1 or a stray section.
    ini.writeString(QStringLiteral("P"), QStringLiteral("Name"), QStringLiteral("x\r\n[SYSTEM]\nSaveLog=1"));
    ini.writeString(QStringLiteral("Odd]\nSection"), QStringLiteral("a=b"), QStringLiteral("1"));
    ini.save();

    const IniFile reread(fileName);
    QCOMPARE(reread.readString(QStringLiteral("SYSTEM"), QStringLiteral("SaveLog")), QStringLiteral("0"));
    // Each break becomes one blank, with "\r\n" counted as one break: "x\r\n[SYSTEM]\nSaveLog=1"
    // reads back as "x [SYSTEM] SaveLog=1".
    QCOMPARE(reread.readString(QStringLiteral("P"), QStringLiteral("Name")), QStringLiteral("x [SYSTEM] SaveLog=1"));
    // SYSTEM, P and the odd section: three, so the break in the section name opened no fourth.
    QCOMPARE(reread.sections().size(), 3);
}

void TstIniFile::refusesWriteProtectedFile()
{
    QTemporaryDir dir;
    const QString fileName = writeFile(dir, "[S]\r\nx=1\r\n");
    // Leaves the owner only read permission. The test is skipped when writesDespiteProtection
    // reports that this user can still write the file.
    QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::ReadUser);
    if (writesDespiteProtection(fileName))
        QSKIP("this user writes to write-protected files");
    IniFile ini(fileName);
    ini.writeString(QStringLiteral("S"), QStringLiteral("x"), QStringLiteral("2"));
    // save throws Failure and the file keeps its old bytes.
    QVERIFY_THROWS_EXCEPTION(Failure, ini.save());
    QCOMPARE(readBytes(fileName), QByteArray("[S]\r\nx=1\r\n"));
}

void TstIniFile::missingFileIsEmptyAndCreatedOnSave()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("sub/none.ini"));
    IniFile ini(fileName);
    // A file that does not exist reads as empty, so every default stands.
    QVERIFY(ini.sections().isEmpty());
    QCOMPARE(ini.readInteger(QStringLiteral("S"), QStringLiteral("x"), 5), 5);
    ini.writeInteger(QStringLiteral("S"), QStringLiteral("x"), 6);
    // The folder does not exist: the save fails loudly and creates nothing.
    QVERIFY_THROWS_EXCEPTION(Failure, ini.save());
    QVERIFY(!QFile::exists(fileName));

    // The same object still holds the pending write, so once the folder exists a second save
    // succeeds and creates the file.
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    ini.save();
    QCOMPARE(IniFile(fileName).readInteger(QStringLiteral("S"), QStringLiteral("x"), 5), 6);
}

// An editor saved the file in UTF-8 without a mark: read as 1252 the inbox would be "RenÃ©e".
void TstIniFile::readsUtf8WithoutMark()
{
    QTemporaryDir dir;
    // \xC3\xA9 is é in UTF-8; the file has no mark, so the reader must recognise UTF-8 from the
    // bytes themselves.
    const QString fileName = writeFile(dir, "[MICROVELLUM]\r\nInbox=/home/Ren\xC3\xA9" "e/MVInbox\r\n[S]\r\nx=1\r\n");
    IniFile ini(fileName);
    QCOMPARE(ini.readString(QStringLiteral("MICROVELLUM"), QStringLiteral("Inbox")), QStringLiteral("/home/Ren\u00e9e/MVInbox"));
    // A save keeps the file's encoding.
    ini.writeInteger(QStringLiteral("S"), QStringLiteral("x"), 2);
    ini.save();
    QCOMPARE(readBytes(fileName), QByteArray("[MICROVELLUM]\r\nInbox=/home/Ren\xC3\xA9" "e/MVInbox\r\n[S]\r\nx=2\r\n"));
    // Bytes that are no valid UTF-8 are code page 1252, as before.
    QCOMPARE(IniFile(QStringLiteral("x.ini"), "[S]\r\nx=Caf\xE9 \xC3\r\n").readString(QStringLiteral("S"), QStringLiteral("x")),
             QStringLiteral("Caf\u00e9 \u00c3"));
}

void TstIniFile::refusesWhatIsNoSettingsFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("pipe") << QStringLiteral("pipe");
    // "zero" is a link to /dev/zero, which never ends when read.
    QTest::newRow("link-to-endless-device") << QStringLiteral("zero");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("far-too-large") << QStringLiteral("large");
}

// A pipe blocked the reader for ever, a link to /dev/zero ate all memory: neither is read, the
// file is named in the reason, the defaults stand and nothing is written over it.
void TstIniFile::refusesWhatIsNoSettingsFile()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("Outbridge.INI"));
    if (kind == QLatin1String("pipe")) {
        QVERIFY(hostile::makePipe(fileName));
    } else if (kind == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), fileName));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Outbridge.INI")));
    } else {
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 64 << 20 is 67,108,864 bytes, the file treated as far too large.
        QVERIFY(file.resize(qint64(64) << 20));
    }
    // std::optional lets the object be built inside the guarded block below and still be used for
    // the checks after it.
    std::optional<IniFile> ini;
    {
        hostile::PipeWatchdog watchdog(fileName);
        try {
            // 512 << 20 is 536,870,912 bytes. The bound is declared inside the try, so it is
            // released before the catch; a bad_alloc there means the reader tried to load the
            // endless or huge file into memory.
            hostile::AddressSpaceBound bound(qint64(512) << 20);
            ini.emplace(fileName);
        } catch (const std::bad_alloc &) {
            QFAIL("reading the settings file ran out of memory");
        }
        QVERIFY2(!watchdog.blocked(), "the reader waited on the pipe");
    }
    // The reason names the path, defaults still read, and save throws instead of writing over the
    // pipe, device, folder or large file.
    QVERIFY2(ini->errorString().contains(fileName), qPrintable(ini->errorString()));
    QCOMPARE(ini->readInteger(QStringLiteral("S"), QStringLiteral("x"), 5), 5);
    ini->writeInteger(QStringLiteral("S"), QStringLiteral("x"), 6);
    QVERIFY_THROWS_EXCEPTION(Failure, ini->save());
#else
    // Only Unix builds run this test; other platforms skip it.
    QSKIP("pipes and devices in the file system are a Unix matter");
#endif
}

QTEST_GUILESS_MAIN(TstIniFile)
#include "tst_inifile.moc"
