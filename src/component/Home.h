#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace varn::ui {

// The Home screen's controller: the first view of the navigator. Its start button leads to the
// download view and is captioned "Start" upright and "Start Download" sideways; the action bar's
// download and history buttons lead to the download view and to History. The QML hands every
// click to buttonClickHandlers by the control's objectName and tells the orientation through
// landscape (width > height).
class Home : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(HomeController)
    Q_PROPERTY(bool landscape READ landscape WRITE setLandscape NOTIFY landscapeChanged)
    Q_PROPERTY(QString continueCaption READ continueCaption NOTIFY landscapeChanged)

public:
    static inline const QString CONTINUE_BUTTON = QStringLiteral("continueBtn");
    static inline const QString DOWNLOAD_BUTTON = QStringLiteral("downloadBtn");
    static inline const QString HISTORY_BUTTON = QStringLiteral("historyBtn");

    explicit Home(QObject* parent = nullptr);

    bool landscape() const { return m_landscape; }
    void setLandscape(bool landscape);
    // The start button's caption in the current orientation.
    QString continueCaption() const;

    // continueBtn and downloadBtn ask for the download view, historyBtn for History; other names
    // are ignored.
    Q_INVOKABLE void buttonClickHandlers(const QString& id);

signals:
    void landscapeChanged();
    void downloadRequested();
    void historyRequested();

private:
    bool m_landscape = false;
};

} // namespace varn::ui
