/*
 * Builds the user-name dialog (a grey header strip, a name row and an OK/Cancel row) and keeps the
 * name in m_loginName. The name is copied into the edit each time the dialog is shown, because
 * showEvent calls FormActivate. It is copied back, trimmed, only when OK is pressed. A caller
 * therefore sets the name before opening the dialog and reads LoginName() after it is accepted;
 * Cancel leaves the stored name as it was.
 */
#include "widgets/takeoff/loginfrm.h"
#include "widgets/controls/dialogmanners.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TLoginFrm::TLoginFrm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("LoginFrm"));
    setWindowTitle(QStringLiteral("Login to Quantra"));
    SetDialogManners(this);
    resize(300, 150);

    pnlHeader = new QLabel(QStringLiteral("Please Enter your User Name"), this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    pnlHeader->setFixedHeight(25);
    pnlHeader->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    pnlHeader->setAutoFillBackground(true);
    QPalette header = pnlHeader->palette();
    header.setColor(QPalette::Window, QColor(128, 128, 128));
    header.setColor(QPalette::WindowText, Qt::white);
    pnlHeader->setPalette(header);
    QFont headerFont = pnlHeader->font();
    headerFont.setPointSize(10);
    pnlHeader->setFont(headerFont);
    pnlHeader->setContentsMargins(4, 0, 4, 0);

    lblName = new QLabel(QStringLiteral(" Name"), this);
    lblName->setObjectName(QStringLiteral("lblName"));
    edtUserName = new QLineEdit(this);
    edtUserName->setObjectName(QStringLiteral("edtUserName"));
    edtUserName->setMaxLength(20);
    edtUserName->setFixedWidth(150);
    lblName->setBuddy(edtUserName);

    btnOkOk = new QPushButton(QStringLiteral("&OK"), this);
    btnOkOk->setObjectName(QStringLiteral("btnOkOk"));
    // OK is the default button, so Enter in the edit runs btnOkOkClick. Cancel is kept from taking
    // over the default role when it gets the focus.
    btnOkOk->setDefault(true);
    btnOkOk->setFixedSize(77, 23);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    btnCancel->setFixedSize(77, 23);

    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(lblName);
    nameRow->addStretch();
    nameRow->addWidget(edtUserName);
    nameRow->addSpacing(50);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOkOk);
    buttons->addSpacing(13);
    buttons->addWidget(btnCancel);
    buttons->addSpacing(13);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 8, 8, 8);
    body->addLayout(nameRow);
    body->addStretch();
    body->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlHeader);
    layout->addLayout(body);

    connect(btnOkOk, &QPushButton::clicked, this, &TLoginFrm::btnOkOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TLoginFrm::btnCancelClick);
}

void TLoginFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TLoginFrm::setVisible(bool visible)
{
    QDialog::setVisible(visible);
    // Showing gives the edit the focus as a Tab would, which selects its text: undo that.
    if (visible) {
        edtUserName->deselect();
        edtUserName->end(false);
    }
}

void TLoginFrm::FormActivate()
{
    // Whatever was typed during an earlier showing is replaced by the stored name, so a cancelled
    // edit is not shown again.
    edtUserName->setText(m_loginName);
    // The name is not selected on entry: a keystroke adds to it rather than replacing it.
    edtUserName->deselect();
    edtUserName->end(false);
    edtUserName->setFocus();
}

void TLoginFrm::btnOkOkClick()
{
    // The stored name is overwritten even when blank. After OK on "   " the dialog stays open,
    // LoginName() returns empty and the next showing starts from an empty edit.
    m_loginName = edtUserName->text().trimmed();
    if (!m_loginName.isEmpty()) {
        accept();
        return;
    }
    // With a blank name the dialog is neither accepted nor closed; the focus returns to the edit
    // for another try.
    edtUserName->setFocus();
}

void TLoginFrm::btnCancelClick()
{
    reject();
}
