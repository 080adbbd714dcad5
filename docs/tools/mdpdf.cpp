// Renders one of the program's Markdown documents into a PDF with Qt's own text layout.
//
//   outbridge-mdpdf INPUT.md OUTPUT.pdf --title TEXT [--images FOLDER] [--version TEXT]
//
// Pictures are written in the Markdown as ![caption](name.png) and looked up in the
// images folder; each is scaled down to the width of the page. Every first-level heading
// starts a new page; the first page is a title page. The pages get a running footer with
// the document title and the page number.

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

#include <algorithm>
#include <cstdio>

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
            // The last column holds the explanations: it gets the room.
            const int columns = table->columns();
            const qreal last = columns == 2 ? 68 : columns == 3 ? 50 : 40;
            QList<QTextLength> widths;
            for (int c = 0; c < columns; ++c) {
                widths.append(QTextLength(QTextLength::PercentageLength,
                                          c == columns - 1 ? last : (100 - last) / (columns - 1)));
            }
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

    QPainter painter;
    if (!painter.begin(&writer))
        fail(QStringLiteral("unable to write ") + partial);

    const QRectF fullPage(0, 0, body.width(), body.height());
    drawTitlePage(painter, fullPage, options);

    QFont footerFont(QStringLiteral("DejaVu Sans"));
    footerFont.setPointSizeF(8);
    const int pages = document.pageCount();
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

        painter.save();
        painter.setFont(footerFont);
        painter.setPen(QColor(0x55, 0x5f, 0x6b));
        const QRectF footer(0, body.height() - footerHeight * 0.7, body.width(), footerHeight * 0.7);
        painter.drawLine(QPointF(0, footer.top()), QPointF(body.width(), footer.top()));
        painter.drawText(footer, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Outbridge - ") + options.title);
        painter.drawText(footer, Qt::AlignRight | Qt::AlignBottom,
                         QStringLiteral("Page %1 of %2").arg(page + 2).arg(pages + 1));
        painter.restore();
    }
    if (!painter.end())
        fail(QStringLiteral("unable to finish ") + partial);

    QFile::remove(options.output);
    if (!QFile::rename(partial, options.output))
        fail(QStringLiteral("unable to write ") + options.output);
    std::printf("%s: %d pages\n", qPrintable(options.output), pages + 1);
    return 0;
}
