// Renders one of the program's Markdown documents into a PDF with Qt's own text layout.
//
//   outbridge-mdpdf INPUT.md OUTPUT.pdf --title TEXT [--images FOLDER] [--version TEXT]
//
// Pictures are written in the Markdown as ![caption](name.png) and looked up in the
// images folder; each is scaled down to the width of the page. Every first-level heading
// starts a new page; the first page is a title page, then the contents (the chapters and
// their sections with their pages). The pages get a running footer with the document title
// and the page number, and the file bookmarks for the contents, chapters and sections. A
// table column is never narrower than its longest word: a name broken in the middle fails
// the rendering.

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>
#include <QTextFrame>
#include <QTextTable>
#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>

namespace {

constexpr int Dpi = 300;
constexpr qreal BodyPointSize = 10.0;

struct Options
{
    QString input;
    QString output;
    QString title;
    QString subtitle;
    QString version;
    QString images;
};

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "mdpdf: %s\n", qPrintable(message));
    std::exit(1);
}

// Registers every picture the text names as a resource scaled to the text width, so that
// the layout never has to look for files and never runs off the page.
void loadImages(QTextDocument &document, const QString &folder, qreal textWidth)
{
    struct Picture
    {
        int position;
        int length;
        QTextImageFormat format;
        bool alone;
    };
    QList<Picture> pictures;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat())
                pictures.append({fragment.position(), fragment.length(), fragment.charFormat().toImageFormat(),
                                 block.text().trimmed().size() <= 1});
        }
    }
    // Image sizes are given in screen units (96 per inch) and scaled to the device by the
    // layout: screen pixels are shown at about 110 dpi, never wider than the text.
    const qreal deviceDpi = document.documentLayout()->paintDevice()
        ? document.documentLayout()->paintDevice()->logicalDpiX()
        : 96.0;
    const qreal scale = 96.0 / 110.0;
    textWidth = textWidth * 96.0 / deviceDpi;
    for (Picture &picture : pictures) {
        const QString name = picture.format.name();
        const QString path = QDir(folder).filePath(QFileInfo(name).fileName());
        const QImage image(path);
        if (image.isNull())
            fail(QStringLiteral("picture not found: ") + path);
        document.addResource(QTextDocument::ImageResource, QUrl(name), image);
        qreal width = image.width() * scale;
        qreal height = image.height() * scale;
        if (width > textWidth) {
            height = height * textWidth / width;
            width = textWidth;
        }
        picture.format.setWidth(width);
        picture.format.setHeight(height);
        QTextCursor cursor(&document);
        cursor.setPosition(picture.position);
        cursor.setPosition(picture.position + picture.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(picture.format);
        // A picture in a paragraph of its own is centred.
        if (picture.alone) {
            QTextBlockFormat blockFormat = cursor.blockFormat();
            blockFormat.setAlignment(Qt::AlignHCenter);
            blockFormat.setTopMargin(6);
            blockFormat.setBottomMargin(2);
            cursor.setBlockFormat(blockFormat);
            // An italic paragraph right below a picture is its caption.
            const QTextBlock caption = cursor.block().next();
            if (caption.isValid() && !caption.text().isEmpty()
                && caption.begin().fragment().charFormat().fontItalic()) {
                QTextCursor captionCursor(caption);
                QTextBlockFormat captionFormat = caption.blockFormat();
                captionFormat.setAlignment(Qt::AlignHCenter);
                captionFormat.setBottomMargin(10);
                captionCursor.setBlockFormat(captionFormat);
            }
        }
    }
}

// The width of the widest word (a run without blanks) in a table cell, in its own font.
qreal longestWord(const QTextDocument &document, const QTextTableCell &cell)
{
    qreal widest = 0;
    for (auto it = cell.begin(); !it.atEnd(); ++it) {
        const QTextBlock block = it.currentBlock();
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment part = fragment.fragment();
            const QFont font = part.charFormat().font().resolve(document.defaultFont());
            const QFontMetricsF metrics(font, document.documentLayout()->paintDevice());
            for (const QString &word : part.text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                widest = std::max(widest, metrics.horizontalAdvance(word));
        }
    }
    return widest;
}

// Table cells whose lines break inside a word (a letter or digit on both sides of the break),
// as "word" texts: the layout does so only when a word is wider than its column.
QStringList wordsBrokenInTables(const QTextDocument &document)
{
    QStringList broken;
    const QList<QTextFrame *> frames = document.rootFrame()->childFrames();
    for (QTextFrame *frame : frames) {
        auto *table = qobject_cast<QTextTable *>(frame);
        if (!table)
            continue;
        for (int r = 0; r < table->rows(); ++r) {
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                for (auto it = cell.begin(); !it.atEnd(); ++it) {
                    const QTextBlock block = it.currentBlock();
                    const QTextLayout *layout = block.layout();
                    const QString text = block.text();
                    for (int l = 1; layout && l < layout->lineCount(); ++l) {
                        const int at = layout->lineAt(l).textStart();
                        if (at > 0 && at < text.size() && text.at(at - 1).isLetterOrNumber()
                            && text.at(at).isLetterOrNumber())
                            broken << text.section(QLatin1Char(' '), 0, -1).mid(std::max(0, at - 12), 24);
                    }
                }
            }
        }
    }
    return broken;
}

// A heading of the table of contents and the bookmarks: its level, text and place.
struct Heading
{
    int level = 1;
    QString text;
    int page = 0;      // page of the document's text, from 0
    qreal top = 0;     // from the top of the text area, in the writer's pixels
};

QList<Heading> headings(const QTextDocument &document, qreal pageHeight)
{
    QList<Heading> found;
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level < 1 || level > 2 || block.text().trimmed().isEmpty())
            continue;
        const QRectF box = layout->blockBoundingRect(block);
        Heading heading;
        heading.level = level;
        heading.text = block.text().trimmed();
        heading.page = int(box.top() / pageHeight);
        heading.top = box.top() - heading.page * pageHeight;
        found.append(heading);
    }
    return found;
}

// A text as a PDF string: UTF-16 with its byte order mark, in hex.
QByteArray pdfText(const QString &text)
{
    QByteArray hex = "<FEFF";
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode() | 0x10000, 16).mid(1).toUpper();
    return hex + '>';
}

// Adds bookmarks to a finished PDF as an update at its end (the way PDF files are amended):
// one per heading, the second level under the first, each opening its page at the heading.
// pageOf gives the PDF's page (from 0) of a heading, yOf its height from the page's foot in
// points. Fails when the file is not laid out as the writer lays it out.
bool addBookmarks(QByteArray &pdf, const QList<Heading> &entries, const std::function<int(const Heading &)> &pageOf,
                  const std::function<qreal(const Heading &)> &yOf)
{
    static const QRegularExpression startXref(QStringLiteral("startxref\\s+(\\d+)\\s+%%EOF\\s*$"));
    const QString tail = QString::fromLatin1(pdf.right(64));
    const QRegularExpressionMatch xrefMatch = startXref.match(tail);
    const qsizetype trailerAt = pdf.lastIndexOf("trailer");
    if (!xrefMatch.hasMatch() || trailerAt < 0)
        return false;
    const QString trailer = QString::fromLatin1(pdf.mid(trailerAt, pdf.size() - trailerAt));
    const auto number = [&trailer](const char *key) {
        const QRegularExpression re(QLatin1String(key) + QStringLiteral("\\s+(\\d+)"));
        const QRegularExpressionMatch m = re.match(trailer);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    const int size = number("/Size");
    const int root = number("/Root");
    const int info = number("/Info");
    if (size <= 0 || root <= 0)
        return false;

    // The page objects in order: the Kids of the page tree.
    const QString text = QString::fromLatin1(pdf);
    static const QRegularExpression pagesTree(QStringLiteral("/Type\\s*/Pages\\b[^>]*?/Kids\\s*\\[([^\\]]*)\\]"));
    QRegularExpressionMatch pagesMatch = pagesTree.match(text);
    if (!pagesMatch.hasMatch()) {
        static const QRegularExpression kidsFirst(QStringLiteral("/Kids\\s*\\[([^\\]]*)\\][^>]*?/Type\\s*/Pages\\b"));
        pagesMatch = kidsFirst.match(text);
    }
    if (!pagesMatch.hasMatch())
        return false;
    QList<int> pages;
    static const QRegularExpression reference(QStringLiteral("(\\d+)\\s+0\\s+R"));
    for (auto it = reference.globalMatch(pagesMatch.captured(1)); it.hasNext();)
        pages.append(it.next().captured(1).toInt());

    const QRegularExpression catalogObject(QStringLiteral("(?:^|\\s)%1\\s+0\\s+obj\\s*(<<.*?>>)\\s*endobj").arg(root),
                                           QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch catalogMatch = catalogObject.match(text);
    if (!catalogMatch.hasMatch())
        return false;
    QString catalog = catalogMatch.captured(1).trimmed();
    catalog.chop(2);

    // The outline tree: the root, then one item per heading.
    const int outlineRoot = size;
    QList<int> parentOf(entries.size(), outlineRoot);
    int lastTop = -1;
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).level == 1 || lastTop < 0)
            lastTop = i;
        else
            parentOf[i] = outlineRoot + 1 + lastTop;
    }
    const auto objectOf = [outlineRoot](int i) { return outlineRoot + 1 + i; };
    const auto childrenOf = [&](int parent) {
        QList<int> children;
        for (int i = 0; i < entries.size(); ++i) {
            if (parentOf.at(i) == parent)
                children.append(i);
        }
        return children;
    };

    QByteArray update = "\n";
    QList<std::pair<int, qsizetype>> offsets;
    const auto object = [&](int id, const QByteArray &body) {
        offsets.append({id, pdf.size() + update.size()});
        update += QByteArray::number(id) + " 0 obj\n" + body + "\nendobj\n";
    };
    const QList<int> top = childrenOf(outlineRoot);
    if (top.isEmpty())
        return false;
    object(outlineRoot, "<< /Type /Outlines /First " + QByteArray::number(objectOf(top.first())) + " 0 R /Last "
                            + QByteArray::number(objectOf(top.last())) + " 0 R /Count "
                            + QByteArray::number(top.size()) + " >>");
    for (int i = 0; i < entries.size(); ++i) {
        const int page = pageOf(entries.at(i));
        if (page < 0 || page >= pages.size())
            return false;
        const QList<int> siblings = childrenOf(parentOf.at(i));
        const qsizetype at = siblings.indexOf(i);
        QByteArray body = "<< /Title " + pdfText(entries.at(i).text) + " /Parent "
                          + QByteArray::number(parentOf.at(i)) + " 0 R /Dest [" + QByteArray::number(pages.at(page))
                          + " 0 R /XYZ 0 " + QByteArray::number(yOf(entries.at(i)), 'f', 1) + " 0]";
        if (at > 0)
            body += " /Prev " + QByteArray::number(objectOf(siblings.at(at - 1))) + " 0 R";
        if (at + 1 < siblings.size())
            body += " /Next " + QByteArray::number(objectOf(siblings.at(at + 1))) + " 0 R";
        const QList<int> children = childrenOf(objectOf(i));
        if (!children.isEmpty())
            body += " /First " + QByteArray::number(objectOf(children.first())) + " 0 R /Last "
                    + QByteArray::number(objectOf(children.last())) + " 0 R /Count -"
                    + QByteArray::number(children.size());
        object(objectOf(i), body + " >>");
    }
    object(root, catalog.toLatin1() + " /Outlines " + QByteArray::number(outlineRoot)
                     + " 0 R /PageMode /UseOutlines >>");

    const qsizetype xrefAt = pdf.size() + update.size();
    std::sort(offsets.begin(), offsets.end());
    update += "xref\n";
    for (qsizetype i = 0; i < offsets.size();) {
        qsizetype j = i;
        while (j + 1 < offsets.size() && offsets.at(j + 1).first == offsets.at(j).first + 1)
            ++j;
        update += QByteArray::number(offsets.at(i).first) + ' ' + QByteArray::number(j - i + 1) + '\n';
        for (qsizetype k = i; k <= j; ++k)
            update += QByteArray::number(offsets.at(k).second).rightJustified(10, '0') + " 00000 n \n";
        i = j + 1;
    }
    update += "trailer\n<< /Size " + QByteArray::number(objectOf(int(entries.size()) - 1) + 1) + " /Root "
              + QByteArray::number(root) + " 0 R";
    if (info > 0)
        update += " /Info " + QByteArray::number(info) + " 0 R";
    update += " /Prev " + xrefMatch.captured(1).toLatin1() + " >>\nstartxref\n" + QByteArray::number(xrefAt)
              + "\n%%EOF\n";
    pdf += update;
    return true;
}

// Chapters start on a new page; headings keep with what follows, tables get a grid.
void shapeBlocks(QTextDocument &document)
{
    QTextCursor cursor(&document);
    bool first = true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        const int level = format.headingLevel();
        if (level == 0)
            continue;
        if (level == 1 && !first)
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        first = false;
        format.setTopMargin(level == 1 ? 0 : 10);
        format.setBottomMargin(4);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }

    const QList<QTextFrame *> frames = document.rootFrame()->childFrames();
    for (QTextFrame *frame : frames) {
        if (auto *table = qobject_cast<QTextTable *>(frame)) {
            QTextTableFormat format = table->format();
            format.setBorder(2);
            format.setBorderBrush(QColor(0xa8, 0xb0, 0xba));
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setBorderCollapse(true);
            format.setCellPadding(3);
            format.setCellSpacing(0);
            format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
            format.setHeaderRowCount(1);
            // Tables are set a little smaller than the text, so that their names fit their columns.
            for (int r = 0; r < table->rows(); ++r) {
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    QTextCursor range = cell.firstCursorPosition();
                    range.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                    QTextCharFormat smaller;
                    smaller.setFontPointSize(BodyPointSize * 0.85);
                    range.mergeCharFormat(smaller);
                }
            }
            // The last column holds the explanations: it gets the room, but every other column
            // is at least as wide as its longest word, so that no name is broken in the middle.
            const int columns = table->columns();
            const qreal lastShare = columns == 2 ? 0.68 : columns == 3 ? 0.50 : 0.40;
            // The layout takes fixed lengths, padding and borders in units of 1/96 inch and scales
            // them to the device; the page and the fonts are measured in device pixels.
            const QPaintDevice *device = document.documentLayout()->paintDevice();
            const qreal scale = device ? device->logicalDpiY() / 96.0 : 1.0;
            const qreal width = document.pageSize().width();
            const qreal slack = (2 * format.cellPadding() + 2 * format.border()) * scale + width * 0.01;
            QList<qreal> least;
            for (int c = 0; c < columns; ++c) {
                qreal widest = 0;
                for (int r = 0; r < table->rows(); ++r)
                    widest = std::max(widest, longestWord(document, table->cellAt(r, c)));
                least.append(widest + slack);
            }
            QList<qreal> pixels;
            qreal used = 0;
            for (int c = 0; c + 1 < columns; ++c) {
                pixels.append(std::max(width * (1 - lastShare) / (columns - 1), least.at(c)));
                used += pixels.last();
            }
            pixels.append(std::max(width - used, least.last()));
            // Too wide: the other columns give up what they have beyond their longest word.
            qreal excess = used + pixels.last() - width;
            for (int c = 0; excess > 0 && c + 1 < columns; ++c) {
                const qreal give = std::min(excess, pixels.at(c) - least.at(c));
                pixels[c] -= give;
                excess -= give;
            }
            const qreal total = std::accumulate(pixels.cbegin(), pixels.cend(), 0.0);
            QList<QTextLength> widths;
            for (qreal w : std::as_const(pixels))
                widths.append(QTextLength(QTextLength::PercentageLength, 100.0 * w / total));
            format.setColumnWidthConstraints(widths);
            table->setFormat(format);
            for (int c = 0; c < table->columns(); ++c) {
                QTextTableCell cell = table->cellAt(0, c);
                QTextCharFormat head = cell.format();
                head.setBackground(QColor(0xe4, 0xe8, 0xee));
                cell.setFormat(head);
            }
        }
    }
}

// A heading left alone at the foot of a page moves to the next page, with what it heads.
void keepHeadingsWithText(QTextDocument &document)
{
    const qreal pageHeight = document.pageSize().height();
    for (int pass = 0; pass < 200; ++pass) {
        bool moved = false;
        QAbstractTextDocumentLayout *layout = document.documentLayout();
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            if (block.blockFormat().headingLevel() < 2 || !block.next().isValid())
                continue;
            const QRectF heading = layout->blockBoundingRect(block);
            // The layout moves a line that does not fit to the next page inside its block: the
            // first line's place tells where the text after the heading starts.
            const QTextBlock following = block.next();
            const QRectF next = layout->blockBoundingRect(following);
            const QTextLayout *lines = following.layout();
            const qreal firstLineTop = next.top() + (lines && lines->lineCount() > 0 ? lines->lineAt(0).y() : 0);
            const qreal firstLineHeight = lines && lines->lineCount() > 0 ? lines->lineAt(0).height() : 0;
            const int headingPage = int(heading.top() / pageHeight);
            const int nextPage = int((firstLineTop + std::min<qreal>(firstLineHeight, 40)) / pageHeight);
            if (nextPage == headingPage)
                continue;
            QTextBlockFormat format = block.blockFormat();
            if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
                continue;
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            QTextCursor cursor(block);
            cursor.setBlockFormat(format);
            // The layout does not always take a new page break in the middle of a laid-out
            // document well: lay it all out again.
            document.markContentsDirty(0, document.characterCount());
            moved = true;
            break;   // the layout below has changed: look again from the start
        }
        if (!moved)
            return;
    }
}

void drawTitlePage(QPainter &painter, const QRectF &page, const Options &options)
{
    painter.save();
    QFont big(QStringLiteral("DejaVu Sans"));
    big.setPointSizeF(30);
    big.setBold(true);
    QFont middle(QStringLiteral("DejaVu Sans"));
    middle.setPointSizeF(16);
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPointSizeF(11);

    painter.fillRect(QRectF(page.left(), page.top() + page.height() * 0.28, page.width(), page.height() * 0.004),
                     QColor(0x2b, 0x57, 0x97));
    painter.setFont(big);
    painter.setPen(QColor(0x1d, 0x2b, 0x3a));
    painter.drawText(QRectF(page.left(), page.top() + page.height() * 0.31, page.width(), page.height() * 0.08),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Outbridge"));
    painter.setFont(middle);
    painter.drawText(QRectF(page.left(), page.top() + page.height() * 0.40, page.width(), page.height() * 0.06),
                     Qt::AlignLeft | Qt::AlignVCenter, options.title);
    painter.setFont(small);
    painter.setPen(QColor(0x55, 0x5f, 0x6b));
    painter.drawText(QRectF(page.left(), page.top() + page.height() * 0.46, page.width(), page.height() * 0.10),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, options.subtitle);
    if (!options.version.isEmpty()) {
        painter.drawText(QRectF(page.left(), page.bottom() - page.height() * 0.08, page.width(), page.height() * 0.04),
                         Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Version ") + options.version);
    }
    painter.restore();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("input"), QStringLiteral("Markdown file"));
    parser.addPositionalArgument(QStringLiteral("output"), QStringLiteral("PDF file"));
    const QCommandLineOption titleOption(QStringLiteral("title"), QStringLiteral("Document title"), QStringLiteral("text"));
    const QCommandLineOption subtitleOption(QStringLiteral("subtitle"), QStringLiteral("Title page line"), QStringLiteral("text"));
    const QCommandLineOption versionOption(QStringLiteral("version"), QStringLiteral("Program version"), QStringLiteral("text"));
    const QCommandLineOption imagesOption(QStringLiteral("images"), QStringLiteral("Folder of the pictures"), QStringLiteral("folder"));
    parser.addOptions({titleOption, subtitleOption, versionOption, imagesOption});
    parser.process(app);
    if (parser.positionalArguments().size() != 2)
        parser.showHelp(2);

    Options options;
    options.input = parser.positionalArguments().at(0);
    options.output = parser.positionalArguments().at(1);
    options.title = parser.value(titleOption);
    options.subtitle = parser.value(subtitleOption);
    options.version = parser.value(versionOption);
    options.images = parser.value(imagesOption);

    QFile input(options.input);
    if (!input.open(QIODevice::ReadOnly))
        fail(QStringLiteral("unable to read ") + options.input);
    const QString markdown = QString::fromUtf8(input.readAll());

    const QString partial = options.output + QStringLiteral(".part");
    QFile::remove(partial);
    QPdfWriter writer(partial);
    writer.setResolution(Dpi);
    writer.setTitle(QStringLiteral("Outbridge - ") + options.title);
    writer.setCreator(QStringLiteral("Outbridge"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 18, 20, 18),
                                     QPageLayout::Millimeter));

    const QRect body = writer.pageLayout().paintRectPixels(Dpi);
    const qreal footerHeight = Dpi * 0.35;
    const QRectF textRect(0, 0, body.width(), body.height() - footerHeight);

    QTextDocument document;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(BodyPointSize);
    document.setDefaultFont(font);
    document.documentLayout()->setPaintDevice(&writer);
    document.setPageSize(textRect.size());
    document.setDocumentMargin(0);
    document.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    document.setDefaultStyleSheet(QString());
    shapeBlocks(document);
    if (!options.images.isEmpty())
        loadImages(document, options.images, textRect.width());
    else
        loadImages(document, QFileInfo(options.input).absolutePath(), textRect.width());
    document.setPageSize(textRect.size());
    keepHeadingsWithText(document);
    // Lay the whole document out before counting its pages.
    (void)document.documentLayout()->documentSize();

    const QStringList broken = wordsBrokenInTables(document);
    if (!broken.isEmpty())
        fail(QStringLiteral("a table breaks %1 words in the middle, for instance \"%2\"")
                 .arg(broken.size())
                 .arg(broken.first()));

    // The contents: the chapters and their sections with the page each starts on, on the
    // pages after the title page.
    const QList<Heading> entries = headings(document, textRect.height());
    QFont contentsFont(QStringLiteral("DejaVu Sans"));
    contentsFont.setPointSizeF(BodyPointSize);
    const QFontMetricsF contentsMetrics(contentsFont, &writer);
    const qreal lineHeight = contentsMetrics.height() * 1.45;
    const int linesPerPage = std::max(1, int(textRect.height() / lineHeight) - 3);
    const int contentsPages = entries.isEmpty() ? 0 : int((entries.size() + linesPerPage - 1) / linesPerPage);
    const int firstTextPage = 1 + contentsPages;   // PDF pages from 0: the title page, the contents
    const int pages = document.pageCount();
    const int total = firstTextPage + pages;

    QPainter painter;
    if (!painter.begin(&writer))
        fail(QStringLiteral("unable to write ") + partial);

    const QRectF fullPage(0, 0, body.width(), body.height());
    drawTitlePage(painter, fullPage, options);

    QFont footerFont(QStringLiteral("DejaVu Sans"));
    footerFont.setPointSizeF(8);
    const auto drawFooter = [&](int pdfPage) {
        painter.save();
        painter.setFont(footerFont);
        painter.setPen(QColor(0x55, 0x5f, 0x6b));
        const QRectF footer(0, body.height() - footerHeight * 0.7, body.width(), footerHeight * 0.7);
        painter.drawLine(QPointF(0, footer.top()), QPointF(body.width(), footer.top()));
        painter.drawText(footer, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Outbridge - ") + options.title);
        painter.drawText(footer, Qt::AlignRight | Qt::AlignBottom,
                         QStringLiteral("Page %1 of %2").arg(pdfPage + 1).arg(total));
        painter.restore();
    };

    for (int c = 0; c < contentsPages; ++c) {
        writer.newPage();
        painter.save();
        qreal y = 0;
        if (c == 0) {
            QFont title = contentsFont;
            title.setPointSizeF(BodyPointSize * 1.8);
            title.setBold(true);
            painter.setFont(title);
            painter.setPen(QColor(0x1d, 0x2b, 0x3a));
            painter.drawText(QRectF(0, 0, textRect.width(), lineHeight * 2), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("Contents"));
            y = lineHeight * 3;
        }
        const qsizetype first = qsizetype(c) * linesPerPage;
        for (qsizetype i = first; i < std::min<qsizetype>(entries.size(), first + linesPerPage); ++i) {
            const Heading &entry = entries.at(i);
            QFont font = contentsFont;
            font.setBold(entry.level == 1);
            painter.setFont(font);
            painter.setPen(Qt::black);
            const qreal indent = entry.level == 1 ? 0 : textRect.width() * 0.05;
            const QString number = QString::number(firstTextPage + entry.page + 1);
            const qreal numberWidth = textRect.width() * 0.08;
            const QRectF line(indent, y, textRect.width() - indent - numberWidth, lineHeight);
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetricsF(font, &writer).elidedText(entry.text, Qt::ElideRight, line.width()));
            painter.drawText(QRectF(textRect.width() - numberWidth, y, numberWidth, lineHeight),
                             Qt::AlignRight | Qt::AlignVCenter, number);
            y += lineHeight;
        }
        painter.restore();
        drawFooter(1 + c);
    }

    for (int page = 0; page < pages; ++page) {
        writer.newPage();
        painter.save();
        painter.setClipRect(textRect);
        painter.translate(0, -page * textRect.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, page * textRect.height(), textRect.width(), textRect.height());
        context.palette.setColor(QPalette::Text, Qt::black);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
        drawFooter(firstTextPage + page);
    }
    if (!painter.end())
        fail(QStringLiteral("unable to finish ") + partial);

    // Bookmarks: the contents, then every chapter with its sections.
    if (!entries.isEmpty()) {
        QFile written(partial);
        if (!written.open(QIODevice::ReadOnly))
            fail(QStringLiteral("unable to read back ") + partial);
        QByteArray pdf = written.readAll();
        written.close();
        QList<Heading> marks;
        Heading contents;
        contents.text = QStringLiteral("Contents");
        contents.page = -contentsPages;
        marks.append(contents);
        marks.append(entries);
        const QPageLayout pageLayout = writer.pageLayout();
        const qreal pageHeightPt = pageLayout.fullRect(QPageLayout::Point).height();
        const qreal topMarginPt = pageLayout.paintRect(QPageLayout::Point).top();
        const bool added = addBookmarks(
            pdf, marks, [firstTextPage](const Heading &h) { return firstTextPage + h.page; },
            [&](const Heading &h) { return pageHeightPt - topMarginPt - h.top * 72.0 / Dpi; });
        if (!added)
            fail(QStringLiteral("unable to add the bookmarks to ") + partial);
        QFile rewritten(partial);
        if (!rewritten.open(QIODevice::WriteOnly) || rewritten.write(pdf) != pdf.size() || !rewritten.flush())
            fail(QStringLiteral("unable to write ") + partial);
    }

    QFile::remove(options.output);
    if (!QFile::rename(partial, options.output))
        fail(QStringLiteral("unable to write ") + options.output);
    std::printf("%s: %d pages\n", qPrintable(options.output), total);
    return 0;
}
