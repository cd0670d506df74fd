/*
 * Drives a real QML window in-process for tests and measures what it draws. prepareEnvironment()
 * comes before the application object, then load() stores the window in m_window, which the
 * lookups, clicks, resizes and grabs work on. Steps that change the scene, such as click() and
 * resize(), end in settle(), so the next lookup or screenshot meets a finished layout. The two
 * text audits, cutTexts() and lowContrastTexts(), share one path: gather the visible texts, drop
 * those under a pop-up, limit each box to its shown part, then judge it and report a line per
 * failure.
 */
#include "gui/support/GuiHarness.h"

#include "VarnApplication.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <algorithm>
#include <cmath>

namespace varn::test {
namespace {

// Lives as long as the process: the platform plugin keeps using the runtime folder.
QTemporaryDir& processFolder() {
    // Created on the first call and the same folder on later ones, so all paths built from it
    // agree. It is deleted with its contents when the process ends normally.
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

// Depth-first, the item before its children, so the first match in child order wins when names
// repeat. With visibleOnly, a hidden match does not end the search: a shown item of the same name
// further on is still found.
QQuickItem* findIn(QQuickItem* item, const QString& objectName, bool visibleOnly = true) {
    if (item->objectName() == objectName && (!visibleOnly || visibleInScene(item)))
        return item;
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = findIn(child, objectName, visibleOnly))
            return found;
    }
    return nullptr;
}

// Relative luminance as WCAG defines it: each channel is made linear before weighting, giving 0
// for black and 1 for white. Alpha is ignored, so blend a translucent colour first.
double luminance(const QColor& c) {
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Opacity multiplies down the item tree: a text at 0.5 inside a panel at 0.5 is drawn at 0.25,
// though its own property still says 0.5.
double effectiveOpacity(const QQuickItem* item) {
    double opacity = 1;
    for (const QQuickItem* i = item; i != nullptr; i = i->parentItem())
        opacity *= i->opacity();
    return opacity;
}

// The part of the item's box that can be seen: within the window and every clipping ancestor.
QRect shownBox(const QQuickItem* item, const QSize& window) {
    QRectF box = item->mapRectToScene(item->boundingRect());
    for (const QQuickItem* i = item->parentItem(); i != nullptr; i = i->parentItem()) {
        if (i->clip())
            box &= i->mapRectToScene(i->boundingRect());
    }
    // toAlignedRect() rounds outwards, so a partly covered pixel counts: 10.4 to 20.2 becomes
    // pixels 10 to 20. The rounding could step past the window's edge, hence the second
    // intersection, which keeps commonestPixel() inside the image.
    return (box & QRectF(QPointF(), window)).toAlignedRect() & QRect(QPoint(), window);
}

// The box must lie within the image, as shownBox() ensures. bottom() and right() of a QRect are
// the last pixels inside it, so the loops include them. An empty box would give black; on a tie
// the hash's order decides, which is not fixed.
QColor commonestPixel(const QImage& image, const QRect& box) {
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor::fromRgb(best);
}

// Ordinary source-over blending on an opaque background: black at alpha 0.5 on white gives mid
// grey. The result is opaque, as contrastRatio() needs.
QColor over(const QColor& fg, double alpha, const QColor& bg) {
    return QColor::fromRgbF(float(fg.redF() * alpha + bg.redF() * (1 - alpha)),
                            float(fg.greenF() * alpha + bg.greenF() * (1 - alpha)),
                            float(fg.blueF() * alpha + bg.blueF() * (1 - alpha)));
}

bool largeText(const QFont& font) {
    // pixelSize() is -1 for a font set in points, so points are converted at 96 per inch: 18 pt
    // gives 24 px, and 14 pt gives 18.67 px, just over the bold limit.
    const double px = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96 / 72;
    return px >= 24 || (px >= 18.66 && font.weight() >= QFont::Bold);
}

// An invisible item ends the descent, so its whole subtree is left out. The type is matched by
// class name because Qt keeps QQuickText in its private headers.
void collectTexts(QQuickItem* item, QList<QQuickItem*>& out) {
    if (!item->isVisible())
        return;
    if (item->inherits("QQuickText"))
        out.append(item);
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        collectTexts(child, out);
}

bool within(const QQuickItem* item, const QQuickItem* ancestor) {
    for (const QQuickItem* i = item; i != nullptr; i = i->parentItem()) {
        if (i == ancestor)
            return true;
    }
    return false;
}

// The texts a user sees: those under an open pop-up (a pop-up that does not dim what is behind
// it, as the stream-gone alert) are covered by it.
QList<QQuickItem*> seenTexts(QQuickWindow* window) {
    QList<QQuickItem*> texts;
    collectTexts(window->contentItem(), texts);
    // The pop-up layer is looked for among the direct children of the content item. When there is
    // none, no text can be covered and the full list is returned.
    const QList<QQuickItem*> children = window->contentItem()->childItems();
    const auto overlay = std::find_if(children.cbegin(), children.cend(),
                                      [](QQuickItem* i) { return i->inherits("QQuickOverlay"); });
    if (overlay == children.cend())
        return texts;
    QList<QRectF> popups;
    for (const QQuickItem* popup : (*overlay)->childItems()) {
        if (popup->isVisible() && popup->opacity() > 0)
            popups.append(popup->mapRectToScene(popup->boundingRect()));
    }
    QList<QQuickItem*> seen;
    for (QQuickItem* text : std::as_const(texts)) {
        const QRectF box = text->mapRectToScene(text->boundingRect());
        // Any overlap drops the whole text, even if part of it still shows. Texts inside the
        // overlay are exempt, since they would otherwise count as covered by the very pop-up that
        // holds them.
        const bool covered = !within(text, *overlay) &&
                             std::any_of(popups.cbegin(), popups.cend(),
                                         [&](const QRectF& p) { return p.intersects(box); });
        if (!covered)
            seen.append(text);
    }
    return seen;
}

// The walk starts at the parent, so an item that is itself a flickable does not count as inside
// one.
bool insideFlickable(const QQuickItem* item) {
    for (const QQuickItem* i = item->parentItem(); i != nullptr; i = i->parentItem()) {
        if (i->inherits("QQuickFlickable"))
            return true;
    }
    return false;
}

// The words of a text as it is drawn (its rich-text markup aside, which the screens do not use).
QStringList wordsOf(const QString& text) {
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// Why a text does not show whole, or an empty text when it does.
QString whyCut(const QQuickItem* text, const QSize& window) {
    // The checks run in order and the first that applies names the reason. The one-pixel
    // allowances absorb fractional text metrics: content 100.6 wide passes in a box of 100, 101.5
    // does not.
    const double width = text->width();
    const double height = text->height();
    const double contentWidth = text->property("contentWidth").toDouble();
    const double contentHeight = text->property("contentHeight").toDouble();
    const bool wraps = text->property("wrapMode").toInt() != 0; // Text.NoWrap
    const QStringList words = wordsOf(text->property("text").toString());
    const int lines = text->property("lineCount").toInt();
    const int elide = text->property("elide").toInt();
    const bool breaksAnywhere = text->property("wrapMode").toInt() == 3; // Text.WrapAnywhere
    if (text->property("truncated").toBool() && elide != Qt::ElideMiddle)
        return QStringLiteral("elided");
    if (contentWidth > width + 1)
        return wraps ? QStringLiteral("a word is wider than its line")
                     : QStringLiteral("wider than its box (%1 > %2)").arg(contentWidth).arg(width);
    if (contentHeight > height + 1 && !text->clip())
        return QStringLiteral("taller than its box (%1 > %2)").arg(contentHeight).arg(height);
    // A wrap mode that may break inside a word keeps contentWidth within the box, so the width
    // check above misses a split word. Measuring the words one by one finds it.
    if (wraps && !breaksAnywhere && lines > 1) {
        const QFontMetricsF metrics(text->property("font").value<QFont>());
        // A word of letters is a caption's word; a name, a path or a URL has no other place to
        // break when it is longer than the line.
        static const QRegularExpression plainWord(QStringLiteral("^\\p{L}+[.,:;!?)]*$"));
        for (const QString& word : words) {
            if (plainWord.match(word).hasMatch() && metrics.horizontalAdvance(word) > width + 1)
                return QStringLiteral("the word \"%1\" is broken across lines").arg(word);
        }
        // Reports fewer than two words a line on average: 5 words on 3 lines fail (6 > 5), 6 words
        // on 3 lines pass. Two-line texts are exempt.
        if (lines > 2 && lines * 2 > words.size())
            return QStringLiteral("%1 words on %2 lines").arg(words.size()).arg(lines);
    }
    if (!insideFlickable(text)) {
        const QRectF box = text->mapRectToScene(text->boundingRect());
        const QRect shown = shownBox(text, window);
        // The floor and the extra pixel forgive rounding at the edges: of a box 100.7 wide, 99
        // shown pixels pass and 98 are reported.
        if (shown.width() + 1 < std::floor(box.width()) ||
            shown.height() + 1 < std::floor(box.height()))
            return QStringLiteral("cut by its frame (%1x%2 of %3x%4 shown)")
                .arg(shown.width())
                .arg(shown.height())
                .arg(box.width())
                .arg(box.height());
    }
    return {};
}

} // namespace

QStringList GuiHarness::cutTexts() const {
    // A missing window yields an entry rather than an empty list, so a test that expects no
    // findings fails instead of passing without having looked.
    if (!m_window)
        return {QStringLiteral("no window")};
    const QList<QQuickItem*> texts = seenTexts(m_window);
    QStringList cut;
    for (QQuickItem* text : texts) {
        const QString shown = text->property("text").toString().simplified();
        // Blank, faded-out and wholly hidden texts are skipped: with no pixel on show, a text is
        // taken as not shown rather than as cut.
        if (shown.isEmpty() || effectiveOpacity(text) < 0.01 ||
            shownBox(text, m_window->size()).isEmpty())
            continue;
        const QString why = whyCut(text, m_window->size());
        if (!why.isEmpty())
            cut.append(QStringLiteral("\"%1\": %2").arg(shown.left(40), why));
    }
    return cut;
}

// The lighter colour goes on top, so the order of the arguments does not matter. Black and white
// give 1.05 / 0.05 = 21, equal colours give 1.
double GuiHarness::contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QStringList GuiHarness::lowContrastTexts() const {
    QStringList low;
    if (!m_window)
        return {QStringLiteral("no window")};
    // One grab serves all texts, so they are judged against the same frame. Boxes are then limited
    // to this image's size, not the window's, because its pixels are what gets read.
    const QImage image = m_window->grabWindow().convertToFormat(QImage::Format_RGB32);
    const QList<QQuickItem*> texts = seenTexts(m_window);
    for (QQuickItem* text : texts) {
        const QString shown = text->property("text").toString().simplified();
        const double opacity = effectiveOpacity(text);
        const QRect box = shownBox(text, image.size());
        if (shown.isEmpty() || !text->isEnabled() || opacity < 0.01 || box.isEmpty())
            continue;
        const QColor colour = text->property("color").value<QColor>();
        const QColor background = commonestPixel(image, box);
        // The text's colour is computed, not sampled, because smoothed glyph edges mix with the
        // background. Its own alpha and the inherited opacity both fade it.
        const QColor foreground = over(colour, colour.alphaF() * opacity, background);
        const double ratio = contrastRatio(foreground, background);
        const double required = largeText(text->property("font").value<QFont>()) ? 3.0 : 4.5;
        if (ratio < required)
            low.append(QStringLiteral("\"%1\" %2 on %3: %4 (needs %5)")
                           .arg(shown.left(40), foreground.name(), background.name())
                           .arg(ratio, 0, 'f', 2)
                           .arg(required));
    }
    return low;
}

void GuiHarness::prepareEnvironment() {
    // The platform plugin is picked when the application object is built, so setting this
    // afterwards would have no effect.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    const QString root = processFolder().path();
    const QString runtime = root + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // Each variable gets a subfolder named after itself. Those paths are only set here; unlike the
    // runtime folder, they are not created.
    for (const char* name :
         {"VARN_HOME_DIR", "VARN_DOCUMENTS_DIR", "VARN_CONFIG_DIR", "VARN_CHUNK_DIR"})
        qputenv(name, QFile::encodeName(root + QLatin1Char('/') + QLatin1String(name)));
}

GuiHarness::GuiHarness() : m_engine(std::make_unique<QQmlApplicationEngine>()) {
    varn::ui::prepareEngine(*m_engine);
}

GuiHarness::~GuiHarness() {
    // Deleting the window also clears m_window, which is a QPointer and so does not dangle.
    m_engine.reset(); // the window is the engine's root object
}

bool GuiHarness::load() {
    m_engine->load(QUrl(QString::fromLatin1(varn::ui::MAIN_QML_URL)));
    if (m_engine->rootObjects().isEmpty())
        return false;
    // The cast gives null when the root object is not a window, and load() then returns false.
    // m_window has to be set before settle(), which searches and waits on it.
    m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().constFirst());
    return m_window && QTest::qWaitForWindowExposed(m_window) && settle();
}

QQuickItem* GuiHarness::find(const QString& objectName) const {
    return m_window ? findIn(m_window->contentItem(), objectName) : nullptr;
}

QQuickItem* GuiHarness::findAny(const QString& objectName) const {
    return m_window ? findIn(m_window->contentItem(), objectName, false) : nullptr;
}

bool GuiHarness::click(const QString& objectName) {
    QQuickItem* item = find(objectName);
    if (item == nullptr || !item->isEnabled())
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    if (!QRectF(QPointF(), m_window->size()).contains(centre))
        return false;
    // The event goes to the window, not straight to the item, so something lying on top may take
    // it. True therefore means that the click was sent and the scene came to rest; the caller
    // checks its effect.
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return settle();
}

// Needs a window, so load() must have succeeded first.
bool GuiHarness::resize(QSize size) {
    m_window->resize(size);
    // The window takes the size at once; the scene only when the resize event has been handled.
    QQuickItem* scene = m_window->contentItem();
    return QTest::qWaitFor([&] { return scene->size() == QSizeF(size); }) && settle();
}

// Uses findAny() because the navigator may be hidden behind a modal pop-up. A missing navigator
// counts as idle. False means that one of the waits ran out of time.
bool GuiHarness::settle() {
    QQuickItem* navigator = findAny(QStringLiteral("navigator"));
    const bool idle = QTest::qWaitFor(
        [&] { return navigator == nullptr || !navigator->property("busy").toBool(); });
    return idle && QQuickTest::qWaitForPolish(m_window) && QTest::qWaitForWindowExposed(m_window);
}

bool GuiHarness::saveScreenshots(const QString& screenName) {
    // Both orientations are tried even if the first fails, because each result is stored before
    // they are combined. Portrait comes last, which decides the size the window is left in.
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
    // The size check rejects a frame that does not match the window pixel for pixel. The image
    // format follows from the file name's suffix.
    return !image.isNull() && image.size() == m_window->size() &&
           image.save(screenshotDir() + QLatin1Char('/') + fileName);
}

bool GuiHarness::type(const QString& field, const QString& text) {
    if (!click(field))
        return false;
    // Keys are sent as Latin-1, so the text must stay within that set. The click above gives the
    // field focus, without which the keys would go elsewhere.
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
    // There is no rounding allowance here: an item at x = -0.5 is reported. An item of zero width
    // or height also counts as cut off. Clipping ancestors are not considered, just the window.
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

// Searches depth-first for an exact match of the text. A hidden or faded item rules out its whole
// subtree, and a truncated match does not stop the search among its siblings.
bool GuiHarness::showsWhole(const QQuickItem* item, const QString& text) {
    if (!item || !item->isVisible() || item->opacity() < 0.01)
        return false;
    if (item->inherits("QQuickText") && item->property("text").toString() == text)
        return item->width() > 0 && !item->property("truncated").toBool();
    const QList<QQuickItem*> children = item->childItems();
    return std::any_of(children.cbegin(), children.cend(),
                       [&](const QQuickItem* child) { return showsWhole(child, text); });
}

QString GuiHarness::currentView() const {
    QQuickItem* navigator = findAny(QStringLiteral("navigator"));
    auto* current = navigator ? navigator->property("currentItem").value<QQuickItem*>() : nullptr;
    return current ? current->objectName() : QString();
}

int GuiHarness::depth() const {
    QQuickItem* navigator = findAny(QStringLiteral("navigator"));
    // -1 tells a missing navigator from one that holds no views, which gives 0.
    return navigator ? navigator->property("depth").toInt() : -1;
}

} // namespace varn::test
