// Orientation following: the display takes each device orientation that a display can have
// (default, rotated left, rotated right, upside down) and ignores the others; appStage follows
// the first surface and a second setting ends the following; the app's surface names the
// screen's orientations relative to its natural one and sets the window's content orientation.
#include "utils/mobileUtils/OrientationManager.h"
#include "utils/mobileUtils/WindowOrientationSurface.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using varn::ui::OrientationManager;
using varn::ui::OrientationSurface;
using varn::ui::WindowOrientationSurface;
using Orientation = OrientationSurface::Orientation;

namespace {

// A surface the test turns by hand.
class FakeSurface : public OrientationSurface {
public:
    // With reports set to false it plays a surface that cannot tell its orientation.
    explicit FakeSurface(bool reports = true) : m_reports(reports) {}
    bool reportsOrientation() const override { return m_reports; }
    // Keeps each request in order instead of turning anything, so a test can compare the whole
    // sequence.
    void setDisplayOrientation(Orientation orientation) override { displayed << orientation; }
    // Emits even when m_reports is false, which lets a test prove that nobody listens.
    void turn(Orientation orientation) { emit orientationChanged(orientation); }

    QList<Orientation> displayed;

private:
    bool m_reports;
};

} // namespace

// The manager is one object for the whole process, so the tests share it unless it is released
// between them.
class test_OrientationManager : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function and each data row, also after a failed one. Without it the
    // next test would meet a manager that has already been given a surface, and its first
    // setAppStage() could count as the second setting.
    void cleanup() { OrientationManager::release(); }
    void oneObjectPerProcess();
    void theDisplayFollowsTheFourOrientations();
    void otherValuesChangeNothing();
    void aSurfaceWithoutOrientationIsKeptButNotFollowed();
    void aSecondSettingEndsTheFollowing();
    void aSurfaceThatGoesEndsTheFollowing();
    void theWindowSurfaceNamesOrientationsFromTheNaturalOne_data();
    void theWindowSurfaceNamesOrientationsFromTheNaturalOne();
    void theWindowSurfaceTurnsTheWindowContent();
};

void test_OrientationManager::oneObjectPerProcess() {
    OrientationManager& manager = OrientationManager::instance();
    // Compares addresses, so it proves the same object and not merely an equal one.
    QCOMPARE(&OrientationManager::instance(), &manager);
    // The instance exists at this point, and constructing another beside it must throw.
    QVERIFY_THROWS_EXCEPTION(varn::VarnError, OrientationManager{});
}

void test_OrientationManager::theDisplayFollowsTheFourOrientations() {
    FakeSurface surface;
    OrientationManager::instance().setAppStage(&surface);
    QVERIFY(OrientationManager::instance().isFollowing());
    QCOMPARE(OrientationManager::instance().surface(), &surface);
    QVERIFY(surface.displayed.isEmpty()); // nothing changes until the device turns
    // Default comes last: the display starts out with no request, so going back to Default shows
    // up as a request of its own.
    const QList<Orientation> turns{Orientation::RotatedLeft, Orientation::UpsideDown,
                                   Orientation::RotatedRight, Orientation::Default};
    for (const Orientation o : turns)
        surface.turn(o);
    // Compared without waiting, so the manager has to pass on each turn before the emit returns.
    QCOMPARE(surface.displayed, turns);
}

void test_OrientationManager::otherValuesChangeNothing() {
    FakeSurface surface;
    OrientationManager::instance().setAppStage(&surface);
    // Gives the display a known orientation first, so that the three values below have something
    // they could wrongly replace.
    surface.turn(Orientation::RotatedLeft);
    for (const Orientation o : {Orientation::Unknown, Orientation::FaceUp, Orientation::FaceDown})
        surface.turn(o);
    // Still the single entry from RotatedLeft: a device laid flat keeps the last orientation and
    // does not go back to Default.
    QCOMPARE(surface.displayed, QList<Orientation>{Orientation::RotatedLeft});
}

void test_OrientationManager::aSurfaceWithoutOrientationIsKeptButNotFollowed() {
    FakeSurface silent(false);
    OrientationManager& manager = OrientationManager::instance();
    manager.setAppStage(&silent);
    // The surface is held although it is not followed; surface() and isFollowing() answer
    // different questions.
    QCOMPARE(manager.surface(), &silent);
    QVERIFY(!manager.isFollowing());
    silent.turn(Orientation::RotatedLeft);
    QVERIFY(silent.displayed.isEmpty());
    // Not following, so a later surface is taken and followed.
    FakeSurface surface;
    // Here a second call replaces the surface, since the first was never followed. After a
    // followed one, a second call ends the following instead.
    manager.setAppStage(&surface);
    QCOMPARE(manager.surface(), &surface);
    surface.turn(Orientation::UpsideDown);
    QCOMPARE(surface.displayed, QList<Orientation>{Orientation::UpsideDown});
}

void test_OrientationManager::aSecondSettingEndsTheFollowing() {
    FakeSurface first;
    FakeSurface second;
    OrientationManager& manager = OrientationManager::instance();
    manager.setAppStage(&first);
    // The second surface is not taken over: this call only stops the following of the first.
    manager.setAppStage(&second);
    QVERIFY(!manager.isFollowing());
    QCOMPARE(manager.surface(), &first); // the surface held before stays
    // Both are turned, so a connection left on the first or newly made to the second would show.
    first.turn(Orientation::RotatedLeft);
    second.turn(Orientation::RotatedLeft);
    QVERIFY(first.displayed.isEmpty());
    QVERIFY(second.displayed.isEmpty());
}

void test_OrientationManager::aSurfaceThatGoesEndsTheFollowing() {
    OrientationManager& manager = OrientationManager::instance();
    {
        // The inner block destroys the surface while the manager still holds it.
        FakeSurface surface;
        manager.setAppStage(&surface);
        QVERIFY(manager.isFollowing());
    }
    QVERIFY(!manager.isFollowing());
    // The manager must notice the destruction by itself and clear its pointer, or surface() would
    // return a dangling one.
    QCOMPARE(manager.surface(), nullptr);
}

// The expected names follow the cycle portrait, landscape, inverted portrait, inverted landscape.
// One step on from the natural orientation is RotatedRight, two are UpsideDown, three are
// RotatedLeft. A tablet starts at landscape, so inverted portrait is one step (right) and portrait
// is three (left).
void test_OrientationManager::theWindowSurfaceNamesOrientationsFromTheNaturalOne_data() {
    QTest::addColumn<Qt::ScreenOrientation>("primary");
    QTest::addColumn<Qt::ScreenOrientation>("screen");
    QTest::addColumn<Orientation>("named");
    // A phone (natural orientation portrait) and a tablet (landscape).
    QTest::newRow("phone upright")
        << Qt::PortraitOrientation << Qt::PortraitOrientation << Orientation::Default;
    QTest::newRow("phone right") << Qt::PortraitOrientation << Qt::LandscapeOrientation
                                 << Orientation::RotatedRight;
    QTest::newRow("phone upside down")
        << Qt::PortraitOrientation << Qt::InvertedPortraitOrientation << Orientation::UpsideDown;
    QTest::newRow("phone left") << Qt::PortraitOrientation << Qt::InvertedLandscapeOrientation
                                << Orientation::RotatedLeft;
    QTest::newRow("tablet upright")
        << Qt::LandscapeOrientation << Qt::LandscapeOrientation << Orientation::Default;
    QTest::newRow("tablet right") << Qt::LandscapeOrientation << Qt::InvertedPortraitOrientation
                                  << Orientation::RotatedRight;
    QTest::newRow("tablet left") << Qt::LandscapeOrientation << Qt::PortraitOrientation
                                 << Orientation::RotatedLeft;
    // PrimaryOrientation names no actual direction, so it cannot be placed relative to the natural
    // one.
    QTest::newRow("not known") << Qt::PortraitOrientation << Qt::PrimaryOrientation
                               << Orientation::Unknown;
}

void test_OrientationManager::theWindowSurfaceNamesOrientationsFromTheNaturalOne() {
    QFETCH(Qt::ScreenOrientation, primary);
    QFETCH(Qt::ScreenOrientation, screen);
    QFETCH(Orientation, named);
    // The screen's orientation comes first, then the natural one. Both have the same type, so a
    // swap compiles but turns left into right: landscape on a phone is RotatedRight, portrait on a
    // tablet RotatedLeft.
    QCOMPARE(WindowOrientationSurface::fromScreen(screen, primary), named);
    // toScreen() must undo fromScreen() for the four real orientations; Unknown is covered by the
    // loop below.
    if (named != Orientation::Unknown)
        QCOMPARE(WindowOrientationSurface::toScreen(named, primary), screen);
    // Values without a display counterpart map to PrimaryOrientation, whatever the natural
    // orientation is.
    for (const Orientation other :
         {Orientation::Unknown, Orientation::FaceUp, Orientation::FaceDown})
        QCOMPARE(WindowOrientationSurface::toScreen(other, primary), Qt::PrimaryOrientation);
}

void test_OrientationManager::theWindowSurfaceTurnsTheWindowContent() {
    QWindow window;
    window.resize(360, 640);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Declared after the window, so it is destroyed before the window it points to.
    WindowOrientationSurface surface(&window);
    QVERIFY(surface.reportsOrientation());
    OrientationManager::instance().setAppStage(&surface);
    QVERIFY(OrientationManager::instance().isFollowing());
    // The natural orientation depends on the platform the test runs on, so the expected values are
    // computed from it and not written out. With portrait as primary, UpsideDown is inverted
    // portrait.
    const Qt::ScreenOrientation primary = window.screen()->primaryOrientation();
    // The screen turns (as a phone's sensor reports it).
    emit window.screen()->orientationChanged(
        WindowOrientationSurface::toScreen(Orientation::UpsideDown, primary));
    // Covers the whole path: the screen's signal, the surface's naming of it, the manager's
    // decision and the orientation set on the surface.
    QCOMPARE(surface.displayOrientation(),
             WindowOrientationSurface::toScreen(Orientation::UpsideDown, primary));
    emit window.screen()->orientationChanged(Qt::PrimaryOrientation); // unknown: nothing changes
    QCOMPARE(surface.displayOrientation(),
             WindowOrientationSurface::toScreen(Orientation::UpsideDown, primary));
    // A surface without a window reports nothing.
    WindowOrientationSurface none(nullptr);
    // A null window is allowed and must be handled without a crash.
    QVERIFY(!none.reportsOrientation());
}

// This test creates a QWindow and so needs a QGuiApplication, which a guiless main would not
// provide.
QTEST_MAIN(test_OrientationManager)
#include "test_OrientationManager.moc"
