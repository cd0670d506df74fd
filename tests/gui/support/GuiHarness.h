#pragma once

#include <QColor>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>

namespace varn::test {

// Runs the app's real QML module offscreen for a GUI test: loads the main window, finds items by
// objectName, clicks them with real mouse events, and saves screenshots of both orientations
// into the build tree. One harness per test function; the window goes with it.
class GuiHarness {
public:
    static constexpr QSize PORTRAIT{360, 640};
    static constexpr QSize LANDSCAPE{640, 360};
    static constexpr QSize TABLET{800, 1280};

    // Before the application object exists: the offscreen platform, the software renderer, and
    // folders of the process's own (runtime folder mode 0700, home, documents, configuration).
    static void prepareEnvironment();

    GuiHarness();
    ~GuiHarness();

    // Loads the main QML file; false (with the engine's messages logged) when it fails.
    bool load();
    QQuickWindow* window() const { return m_window; }

    // The visible item with this objectName, searched through the whole scene, or nullptr.
    QQuickItem* find(const QString& objectName) const;
    // The same, shown or not: the screens behind a modal pop-up are hidden while it is open.
    QQuickItem* findAny(const QString& objectName) const;
    // A left click in the middle of the named item; false when it is missing, hidden, disabled
    // or outside the window.
    bool click(const QString& objectName);
    // Clicks the named text field and types into it with real key presses; true when the field
    // then ends with the text.
    bool type(const QString& field, const QString& text);
    // Home's download button, then the download view's controller (nullptr when it is not there).
    QObject* openDownloadView();
    // Why the named item does not fit the window, whole and not empty, or an empty text when it
    // does.
    QString cutOff(const QString& objectName) const;
    // A text item within `item` (itself included) shows `text` whole: shown, with a width, not
    // elided.
    static bool showsWhole(const QQuickItem* item, const QString& text);
    // The objectName of the navigator's current view, and how many views it holds.
    QString currentView() const;
    int depth() const;
    // Resizes the window and waits until the scene has been laid out and drawn again.
    bool resize(QSize size);
    // Saves NAME-portrait.png and NAME-landscape.png; leaves the window in portrait.
    bool saveScreenshots(const QString& screenName);
    // Lets animations and transitions run out (the navigator is idle, no polish pending).
    bool settle();
    // Every text shown whose contrast with what is drawn behind it is below WCAG's minimum
    // (4.5 to 1; 3 to 1 for large text: 24 px, or 18.66 px bold), one line each with the ratio.
    // The text's colour is its own, faded by the opacity of every item above it; the background
    // is the commonest pixel of the window's image within the text's box. Texts of disabled
    // controls are exempt, as WCAG has it.
    QStringList lowContrastTexts() const;
    // Every text shown that a user cannot read whole, one line each with the text and why:
    // elided or stopped by its line limit, drawn wider or taller than its box, a word wider than
    // its line (broken inside the word, or running out of the box), a caption wrapped about a
    // word a line over more than two lines, or cut by a clipping item around it that cannot
    // scroll it into view. Texts inside a scrolling view are reached by scrolling: only their own
    // box counts. Two choices of a screen are let be: a line shortened in the middle
    // (Text.ElideMiddle: a URL or a path, whose whole text its row's accessible name holds) and
    // a name broken anywhere (Text.WrapAnywhere: a file name has no words to keep); in any text
    // a name, a path or a URL longer than its line may break, a word of letters never. Texts
    // under a pop-up are not seen, here and in lowContrastTexts().
    QStringList cutTexts() const;
    // The WCAG contrast ratio of two opaque colours: (L1 + 0.05) / (L2 + 0.05).
    static double contrastRatio(const QColor& a, const QColor& b);

    // Saves the window as it is now as fileName in screenshotDir().
    bool saveScreenshot(const QString& fileName);

    // Where screenshots go.
    static QString screenshotDir();

private:
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QPointer<QQuickWindow> m_window;
};

} // namespace varn::test
