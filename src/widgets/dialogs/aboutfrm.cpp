/*
 * Builds the about dialog's labels, icon and summary box in the constructor and fills them in
 * FormActivate, which showEvent calls before every show, so the texts follow the product
 * information and settings in force at that moment. The dialog keeps references to the application
 * and takeoff records it is given, so both must outlive it. The labels and summary sit in a sunken
 * panel above a centred OK button that accepts the dialog. contactName is an optional hook that
 * must be set before showing for the summary to name a contact.
 */
#include "widgets/dialogs/aboutfrm.h"
#include "widgets/controls/dialogmanners.h"

#include "base/aboutsummary.h"
#include "base/productinfo.h"
#include "base/settings/apprec.h"
#include "base/records/takeoffrec.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TAboutFrm::TAboutFrm(const TAppRec &appRec, const TTakeoffRec &takeoffEnv, QWidget *parent)
    : QDialog(parent)
    , m_app(appRec)
    , m_env(takeoffEnv)
{
    setObjectName(QStringLiteral("AboutFrm"));
    setWindowTitle(tr("About"));
    SetDialogManners(this);

    auto *pnlUnder = new QFrame(this);
    pnlUnder->setObjectName(QStringLiteral("pnlUnder"));
    pnlUnder->setFrameShape(QFrame::StyledPanel);
    pnlUnder->setFrameShadow(QFrame::Sunken);

    // Plain text keeps field values from being read as rich text, and mouse selection lets the
    // user copy them.
    const auto makeLabel = [pnlUnder](const QString &name) {
        auto *label = new QLabel(pnlUnder);
        label->setObjectName(name);
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    imgProgIcon = new QLabel(pnlUnder);
    imgProgIcon->setObjectName(QStringLiteral("imgProgIcon"));
    // The icon is fixed at 33 by 33 and FormActivate asks the window icon for a pixmap of the same
    // size.
    imgProgIcon->setFixedSize(33, 33);
    imgProgIcon->setScaledContents(true);
    lblProductName = makeLabel(QStringLiteral("lblProductName"));
    QFont nameFont = lblProductName->font();
    nameFont.setBold(true);
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.3);
    lblProductName->setFont(nameFont);
    lblVersion = makeLabel(QStringLiteral("lblVersion"));
    lblCompiled = makeLabel(QStringLiteral("lblCompiled"));
    lblCopyright = makeLabel(QStringLiteral("lblCopyright"));
    lblComments = makeLabel(QStringLiteral("lblComments"));
    lblComments->setWordWrap(true);
    // A fixed width gives the wrapping comments label a width to break its lines at.
    lblComments->setFixedWidth(487);

    Memo1 = new QPlainTextEdit(pnlUnder);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setMinimumSize(553, 249);
    QPalette memoPalette = Memo1->palette();
    // The summary uses the tooltip colours so it stands apart from the dialog background.
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::ToolTipBase));
    memoPalette.setColor(QPalette::Text, memoPalette.color(QPalette::ToolTipText));
    Memo1->setPalette(memoPalette);
    // Tab stops every 12 widths of "x" in the memo's font, so tab-separated columns in the summary
    // line up.
    Memo1->setTabStopDistance(QFontMetricsF(Memo1->font()).horizontalAdvance(QLatin1Char('x')) * 12);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    for (QLabel *label : {lblProductName, lblVersion, lblCompiled, lblCopyright, lblComments})
        texts->addWidget(label);
    auto *top = new QHBoxLayout;
    top->addWidget(imgProgIcon, 0, Qt::AlignTop);
    top->addSpacing(8);
    top->addLayout(texts, 1);
    auto *under = new QVBoxLayout(pnlUnder);
    under->setContentsMargins(12, 10, 12, 12);
    under->addLayout(top);
    under->addSpacing(6);
    under->addWidget(Memo1, 1);

    btnOk = new QPushButton(tr("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 7, 7, 9);
    layout->addWidget(pnlUnder, 1);
    layout->addLayout(buttons);

    SetFixedDialogSize(this, QSize(592, 426));
}

QString TAboutFrm::GetProductInfo() const
{
    return ProductInfo::current().GetProductInfo();
}

void TAboutFrm::FormActivate()
{
    const ProductInfo info = ProductInfo::current();
    lblProductName->setText(info.field(QStringLiteral("ProductName")));
    lblVersion->setText(tr("File version: ") + info.field(QStringLiteral("FileVersion")));
    lblCompiled->setText(tr("Compiled: ") + info.compiledText());
    lblCopyright->setText(tr("Copyright: ") + info.field(QStringLiteral("LegalCopyright")));
    lblComments->setText(tr("Comments: ") + info.field(QStringLiteral("Comments")));

    imgProgIcon->setPixmap(QApplication::windowIcon().pixmap(QSize(33, 33)));

    // An empty std::function would throw when called, so the hook is used only when set and a
    // project is open; otherwise the summary gets an empty contact.
    const QString contact = contactName && m_env.ProjectOpen ? contactName(m_app.ContactType) : QString();
    Memo1->clear();
    Memo1->setPlainText(AboutSummaryLines(m_app, m_env, contact).join(QLatin1Char('\n')));
}

void TAboutFrm::showEvent(QShowEvent *event)
{
    // Filling runs before the base showEvent, so the dialog appears with current texts rather than
    // the previous ones.
    FormActivate();
    QDialog::showEvent(event);
}
