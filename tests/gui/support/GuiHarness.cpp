#include "gui/support/GuiHarness.h"

#include "VarnApplication.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

namespace varn::test {
namespace {

// Lives as long as the process: the platform plugin keeps using the runtime folder.
QTemporaryDir& processFolder() {
    static QTemporaryDir folder;
    return folder;
}

bool visibleInScene(const QQuickItem* item) {
    for (const QQuickItem* i = item; i != nullptr; i = i->parentItem()) {
        if (!i->isVisible())
            return false;
    }
    return true;
}

QQuickItem* findIn(QQuickItem* item, const QString& objectName) {
    if (item->objectName() == objectName && visibleInScene(item))
        return item;
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = findIn(child, objectName))
            return found;
    }
    return nullptr;
}

} // namespace

void GuiHarness::prepareEnvironment() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    const QString root = processFolder().path();
    const QString runtime = root + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    for (const char* name :
         {"VARN_HOME_DIR", "VARN_DOCUMENTS_DIR", "VARN_CONFIG_DIR", "VARN_CHUNK_DIR"})
        qputenv(name, QFile::encodeName(root + QLatin1Char('/') + QLatin1String(name)));
}

GuiHarness::GuiHarness() : m_engine(std::make_unique<QQmlApplicationEngine>()) {
    varn::ui::prepareEngine(*m_engine);
}

GuiHarness::~GuiHarness() {
    m_engine.reset(); // the window is the engine's root object
}

bool GuiHarness::load() {
    m_engine->load(QUrl(QString::fromLatin1(varn::ui::MAIN_QML_URL)));
    if (m_engine->rootObjects().isEmpty())
        return false;
    m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().constFirst());
    return m_window && QTest::qWaitForWindowExposed(m_window) && settle();
}

QQuickItem* GuiHarness::find(const QString& objectName) const {
    return m_window ? findIn(m_window->contentItem(), objectName) : nullptr;
}

bool GuiHarness::click(const QString& objectName) {
    QQuickItem* item = find(objectName);
    if (item == nullptr || !item->isEnabled())
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    if (!QRectF(QPointF(), m_window->size()).contains(centre))
        return false;
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return settle();
}

bool GuiHarness::resize(QSize size) {
    m_window->resize(size);
    // The window takes the size at once; the scene only when the resize event has been handled.
    QQuickItem* scene = m_window->contentItem();
    return QTest::qWaitFor([&] { return scene->size() == QSizeF(size); }) && settle();
}

bool GuiHarness::settle() {
    QQuickItem* navigator = find(QStringLiteral("navigator"));
    const bool idle = QTest::qWaitFor(
        [&] { return navigator == nullptr || !navigator->property("busy").toBool(); });
    return idle && QQuickTest::qWaitForPolish(m_window) && QTest::qWaitForWindowExposed(m_window);
}

bool GuiHarness::saveScreenshots(const QString& screenName) {
    const bool landscape =
        resize(LANDSCAPE) && saveScreenshot(screenName + QStringLiteral("-landscape.png"));
    const bool portrait =
        resize(PORTRAIT) && saveScreenshot(screenName + QStringLiteral("-portrait.png"));
    return landscape && portrait;
}

QString GuiHarness::screenshotDir() {
    return QStringLiteral(VARN_SCREENSHOT_DIR);
}

bool GuiHarness::saveScreenshot(const QString& fileName) {
    QDir().mkpath(screenshotDir());
    const QImage image = m_window->grabWindow();
    return !image.isNull() && image.size() == m_window->size() &&
           image.save(screenshotDir() + QLatin1Char('/') + fileName);
}

bool GuiHarness::type(const QString& field, const QString& text) {
    if (!click(field))
        return false;
    for (const QChar c : text)
        QTest::keyClick(m_window, c.toLatin1());
    QQuickItem* item = find(field);
    return settle() && item && item->property("text").toString().endsWith(text);
}

QObject* GuiHarness::openDownloadView() {
    if (!click(QStringLiteral("downloadBtn")) || !settle())
        return nullptr;
    QQuickItem* page = find(QStringLiteral("downloaderPage"));
    return page ? page->property("controller").value<QObject*>() : nullptr;
}

QString GuiHarness::cutOff(const QString& objectName) const {
    QQuickItem* item = find(objectName);
    if (!item)
        return objectName + QStringLiteral(" is not shown");
    const QRectF bounds = item->mapRectToScene(item->boundingRect());
    const QRectF window(QPointF(), m_window->size());
    if (window.contains(bounds) && !bounds.isEmpty())
        return {};
    return QStringLiteral("%1 is cut off at %2x%3: %4,%5 %6x%7")
        .arg(objectName)
        .arg(window.width())
        .arg(window.height())
        .arg(bounds.x())
        .arg(bounds.y())
        .arg(bounds.width())
        .arg(bounds.height());
}

QString GuiHarness::currentView() const {
    QQuickItem* navigator = find(QStringLiteral("navigator"));
    auto* current = navigator ? navigator->property("currentItem").value<QQuickItem*>() : nullptr;
    return current ? current->objectName() : QString();
}

int GuiHarness::depth() const {
    QQuickItem* navigator = find(QStringLiteral("navigator"));
    return navigator ? navigator->property("depth").toInt() : -1;
}

} // namespace varn::test
