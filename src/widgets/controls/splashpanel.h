#pragma once

#include <QFrame>
#include <QPixmap>

class QLabel;

// A white panel showing a logo with three centred lines under it: title, copyright and
// version. Setting a text does not lay the panel out again; call relayout() after
// filling it (a resize lays it out too).
class TSplashPanel : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QPixmap myLogo READ myLogo WRITE setMyLogo)
    Q_PROPERTY(QString myTitle READ myTitle WRITE setMyTitle)
    Q_PROPERTY(QString myCopyright READ myCopyright WRITE setMyCopyright)
    Q_PROPERTY(QString myVersion READ myVersion WRITE setMyVersion)

public:
    explicit TSplashPanel(QWidget *parent = nullptr);
    ~TSplashPanel() override;

    QPixmap myLogo() const { return m_logo; }
    // Copies the picture, shows it and lays the panel out again.
    void setMyLogo(const QPixmap &logo);
    QString myTitle() const { return m_title; }
    void setMyTitle(const QString &title);
    QString myCopyright() const { return m_copyright; }
    void setMyCopyright(const QString &copyright);
    QString myVersion() const { return m_version; }
    void setMyVersion(const QString &version);

    // Centres the logo (cropped to the panel when larger) and puts the lines under it.
    void relayout();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class LogoImage;

    QPixmap m_logo;
    QString m_title;
    QString m_copyright;
    QString m_version;
    LogoImage *m_image = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_copyrightLabel = nullptr;
    QLabel *m_versionLabel = nullptr;
};
