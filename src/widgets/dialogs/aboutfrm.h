#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
struct TAppRec;
struct TTakeoffRec;

// The about box: the program's identity from its version fields and file date, and a summary
// of the folders and settings in force, rebuilt each time it is shown.
class TAboutFrm : public QDialog
{
    Q_OBJECT

public:
    TAboutFrm(const TAppRec &appRec, const TTakeoffRec &takeoffEnv, QWidget *parent = nullptr);

    // The Name of the open project's contact n (1 ... 4); empty when not set or no project.
    std::function<QString(int n)> contactName;

    // "ProductName: FileVersion (compiled date)".
    QString GetProductInfo() const;

    // Fills the labels, the icon and the summary; runs each time the box is shown.
    void FormActivate();

    QLabel *lblProductName = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *lblCompiled = nullptr;
    QLabel *lblCopyright = nullptr;
    QLabel *lblComments = nullptr;
    QLabel *imgProgIcon = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *btnOk = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    const TAppRec &m_app;
    const TTakeoffRec &m_env;
};
