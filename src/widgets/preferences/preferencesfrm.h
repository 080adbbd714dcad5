#pragma once

#include "base/settings/preferences.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TOutbridgeMainFrm;
class TSNumberEdit;
struct TAppRec;
struct TProjRec;
struct TTakeoffRec;

namespace Ui { class TPreferencesFrm; }

// Edit > Preferences: every export setting of the application record on three tabs. Created
// once at program start and refilled from the record each time it is shown. It changes only
// the contact type itself (at once, even when the user then cancels); everything else is
// read back with values() after OK.
class TPreferencesFrm : public QDialog
{
    Q_OBJECT

public:
    // The contact type list and the labor caption come from takeoffEnv's labels as they are
    // now; mileLabels are the milestone names Mile1 ... Mile8 (ReadMileLabels).
    TPreferencesFrm(TAppRec &appRec, const TTakeoffRec &takeoffEnv, const TProjRec &projRec,
                    const QStringList &mileLabels, QWidget *parent = nullptr);
    ~TPreferencesFrm() override;

    // The folder picker of the inbox button: (parent, caption, text, preselected folder);
    // returns the chosen folder, or an empty string when the user cancels.
    using BrowseFolderFn = std::function<QString(QWidget *parent, const QString &caption,
                                                 const QString &text, const QString &start)>;
    BrowseFolderFn browseFolder;

    // What the controls hold now.
    TPreferenceValues values() const;

    void FormActivate();
    void cbFlatLocationClick();
    void cbIncLaborClick();
    void comboContactTypeChange();
    void cbAutoFEClick();
    void cbIncMileLogClick();
    void sbMVHomeClick();

    QLabel *pnlHeader = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QCheckBox *cbFlatLocation = nullptr;
    TSNumberEdit *SNumberEdit1 = nullptr;
    QCheckBox *cbMustHaveExport = nullptr;
    QCheckBox *cbIncLabor = nullptr;
    QCheckBox *cbIncLabL1 = nullptr;
    QCheckBox *cbIncMaterial = nullptr;
    QLabel *lblContactType = nullptr;
    QComboBox *comboContactType = nullptr;
    QLabel *lblContactName = nullptr;
    QCheckBox *cbAutoFE = nullptr;
    QPlainTextEdit *MemoHelp = nullptr;
    QLabel *lblLH = nullptr;
    QLineEdit *edtLH = nullptr;
    QLabel *lbl2 = nullptr;
    QLineEdit *edtRH = nullptr;
    QToolButton *sbMVInbox = nullptr;
    QLineEdit *edtMVInbox = nullptr;
    QCheckBox *cbSaveLog = nullptr;
    QCheckBox *cbShowXml = nullptr;
    QGroupBox *gbTags = nullptr;
    QCheckBox *cbIncMileLog = nullptr;
    QComboBox *comboMiles = nullptr;
    QCheckBox *cbIncRefLog = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate(const QStringList &mileLabels);

    std::unique_ptr<Ui::TPreferencesFrm> m_ui;
    TAppRec &m_app;
    const TTakeoffRec &m_env;
    const TProjRec &m_proj;
};

// The entry of an editable list that its edit part shows: the current entry while the text is
// still its text, otherwise the entry with exactly that text; -1 when typing left none.
int SelectedEntry(const QComboBox &combo);

// The standard folder picker, with the text below the caption where the picker has room for it.
QString BrowseForFolder(QWidget *parent, const QString &caption, const QString &text,
                        const QString &start);

// Edit > Preferences on the main window: shows the dialog and, after OK, applies its values,
// reports a new inbox folder (created, or not and why), points the "Xml files" tab at the
// inbox and opens the project again when a setting of the working tables changed.
void RunPreferences(TOutbridgeMainFrm &mainFrm, TPreferencesFrm &dialog, TAppRec &appRec);
