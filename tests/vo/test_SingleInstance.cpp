// The single-instance rule: instance() creates on first use, a second object is refused with
// "Singelton error" and the refusal leaves the existing object in place.
#include "platform/SingleInstance.h"
#include "platform/VarnError.h"

#include <QObject>
#include <QTest>

using varn::SingleInstance;

namespace {

// Each case gets a class of its own: an object made by instance() lives until the process ends.
template <int Case> class Probe : public QObject, public SingleInstance<Probe<Case>> {
public:
    explicit Probe(bool failInBody = false) {
        if (failInBody)
            throw std::runtime_error("body failed");
    }
};

template <typename T> QString refusal() {
    try {
        T second;
    } catch (const varn::VarnError& error) {
        return error.message();
    }
    return QStringLiteral("(no error)");
}

} // namespace

class test_SingleInstance : public QObject {
    Q_OBJECT

private slots:
    void instanceIsCreatedOnceOnFirstUse();
    void secondObjectIsRefused();
    void directObjectIsTheInstanceWhileItLives();
    void failedConstructionReleasesTheRule();
    void releaseEndsTheMadeObject();
};

void test_SingleInstance::instanceIsCreatedOnceOnFirstUse() {
    using P = Probe<0>;
    QVERIFY(!P::exists());
    P& first = P::instance();
    QVERIFY(P::exists());
    QCOMPARE(&P::instance(), &first);
}

void test_SingleInstance::secondObjectIsRefused() {
    using P = Probe<1>;
    P& first = P::instance();
    QCOMPARE(refusal<P>(), QStringLiteral("Singelton error"));
    QCOMPARE(refusal<P>(), P::ERROR_TEXT);
    QCOMPARE(&P::instance(), &first);
}

void test_SingleInstance::directObjectIsTheInstanceWhileItLives() {
    using P = Probe<2>;
    {
        P direct;
        QCOMPARE(&P::instance(), &direct);
        QCOMPARE(refusal<P>(), QStringLiteral("Singelton error"));
    }
    QVERIFY(!P::exists());
    P again;
    QCOMPARE(&P::instance(), &again);
}

// A class whose own constructor fails must not leave the rule holding a dead object.
void test_SingleInstance::failedConstructionReleasesTheRule() {
    using P = Probe<3>;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, P(true));
    QVERIFY(!P::exists());
    P& made = P::instance();
    QCOMPARE(&P::instance(), &made);
}

// After release() the next instance() is a fresh object; a direct object is not released.
void test_SingleInstance::releaseEndsTheMadeObject() {
    using P = Probe<4>;
    P::instance().setObjectName("first run");
    P::release();
    QVERIFY(!P::exists());
    QCOMPARE(P::instance().objectName(), QString());
    P::release();
    P direct;
    P::release();
    QCOMPARE(&P::instance(), &direct);
}

QTEST_GUILESS_MAIN(test_SingleInstance)
#include "test_SingleInstance.moc"
