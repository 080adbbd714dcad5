/*
 * Builds a white panel that shows a logo with three text lines under it, using child widgets
 * placed by hand rather than a layout. The constructor creates the logo widget and the labels at
 * fixed starting spots, then relayout() centres the logo and stacks the lines beneath it. A resize
 * and setMyLogo both run relayout again, while the text setters only resize their own label.
 * LogoImage paints the pixmap it holds from its top-left corner.
 */
#include "widgets/controls/splashpanel.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>

// Draws the logo from its top-left corner; what does not fit is cut off.
class TSplashPanel::LogoImage : public QWidget
{
public:
    explicit LogoImage(QWidget *parent)
        : QWidget(parent)
    {}

    // Keeps the pixmap and schedules a repaint, so the next paintEvent draws the new picture.
    void setPixmap(const QPixmap &pixmap)
    {
        m_pixmap = pixmap;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Draws at natural size without scaling; relayout() keeps this widget no larger than the
        // panel, so the right or bottom part of a larger logo falls outside it.
        painter.drawPixmap(0, 0, m_pixmap);
    }

private:
    QPixmap m_pixmap;
};

namespace {

// adjustSize() fits the label to its text, so relayout() can centre it by its width().
QLabel *makeLine(QWidget *parent, const QString &name, const QString &text, QPoint at)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(at);
    label->adjustSize();
    return label;
}

} // namespace

TSplashPanel::TSplashPanel(QWidget *parent)
    : QFrame(parent)
    , m_logo(64, 64)
    , m_title(QStringLiteral("Title"))
    , m_copyright(QStringLiteral("Copyright"))
    , m_version(QStringLiteral("Version"))
{
    setFrameShape(QFrame::NoFrame);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    // The default 64 by 64 logo starts fully transparent, so a panel with no logo set draws
    // nothing there.
    m_logo.fill(Qt::transparent);
    resize(200, 200);

    m_image = new LogoImage(this);
    m_image->setObjectName(QStringLiteral("imgLogo"));
    m_image->setGeometry(16, 16, 64, 64);
    m_image->setPixmap(m_logo);

    m_titleLabel = makeLine(this, QStringLiteral("lblTitle"), m_title, QPoint(16, 80));
    // The font is set after makeLine sized the label, so adjustSize() runs again to fit the larger
    // text.
    m_titleLabel->setFont(QFont(QStringLiteral("Verdana"), 17));
    m_titleLabel->adjustSize();
    m_copyrightLabel = makeLine(this, QStringLiteral("lblCopyright"), m_copyright, QPoint(16, 96));
    m_versionLabel = makeLine(this, QStringLiteral("lblVersion"), m_version, QPoint(16, 112));

    // Example: a 200 by 200 panel with the 64 by 64 logo puts the image at (68, 68) and the
    // title's top at 132.
    relayout();
}

TSplashPanel::~TSplashPanel() = default;

void TSplashPanel::setMyLogo(const QPixmap &logo)
{
    m_logo = logo.copy();
    // Runs only once the constructor has created the logo widget.
    if (m_image)
        m_image->setPixmap(m_logo);
    relayout();
}

void TSplashPanel::setMyTitle(const QString &title)
{
    m_title = title;
    // The label keeps its old x, so a longer or shorter text is off centre until relayout() runs.
    m_titleLabel->setText(title);
    m_titleLabel->adjustSize();
}

void TSplashPanel::setMyCopyright(const QString &copyright)
{
    m_copyright = copyright;
    m_copyrightLabel->setText(copyright);
    m_copyrightLabel->adjustSize();
}

void TSplashPanel::setMyVersion(const QString &version)
{
    m_version = version;
    m_versionLabel->setText(version);
    m_versionLabel->adjustSize();
}

void TSplashPanel::relayout()
{
    // Returns early until all four children exist, which makes any call before the constructor
    // finishes a no-op.
    if (!m_image || !m_titleLabel || !m_copyrightLabel || !m_versionLabel)
        return;
    const int panelWidth = width();
    const int panelHeight = height();

    // Example: a panel 50 wide with a 64-wide logo gives imageWidth 50 and imageLeft 0, and the
    // logo's right 14 columns are cut off.
    const int imageWidth = std::min(panelWidth, m_logo.width());
    const int imageHeight = std::min(panelHeight, m_logo.height());
    // Integer division truncates toward zero, as the offsets are meant to.
    const int imageLeft = (panelWidth - imageWidth) / 2;
    const int imageTop = (panelHeight - imageHeight) / 2;
    m_image->setGeometry(imageLeft, imageTop, imageWidth, imageHeight);

    // Each line is centred on its own width; a label wider than the panel gets a negative x and
    // starts left of the panel.
    m_titleLabel->move((panelWidth - m_titleLabel->width()) / 2, imageTop + imageHeight);
    m_copyrightLabel->move((panelWidth - m_copyrightLabel->width()) / 2,
                           m_titleLabel->y() + m_titleLabel->height() + 4);
    // The version line keeps the copyright line's left edge rather than centring itself.
    m_versionLabel->move(m_copyrightLabel->x(), m_copyrightLabel->y() + 20);

    m_image->update();
}

void TSplashPanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    relayout();
}

void TSplashPanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    // The painter must end before QFrame::paintEvent opens its own painter on this widget, as Qt
    // allows only one active painter per device.
    painter.end();
    QFrame::paintEvent(event);
}
