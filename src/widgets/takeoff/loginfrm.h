#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the Quantra user name. No password is asked and any name is accepted, but
// not an empty one: OK on a blank name keeps the dialog open.
class TLoginFrm : public QDialog
{
    Q_OBJECT

public:
    explicit TLoginFrm(QWidget *parent = nullptr);

    // The name shown when the dialog opens; after OK, the name entered (trimmed).
    QString LoginName() const { return m_loginName; }
    void setLoginName(const QString &name) { m_loginName = name; }

    void FormActivate();
    void btnOkOkClick();
    void btnCancelClick();

    QLabel *pnlHeader = nullptr;
    QLabel *lblName = nullptr;
    QLineEdit *edtUserName = nullptr;
    QPushButton *btnOkOk = nullptr;
    QPushButton *btnCancel = nullptr;

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_loginName;
};
