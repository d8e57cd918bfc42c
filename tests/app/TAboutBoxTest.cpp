/*
 * Drives TAboutBox's update check against a loopback HTTPS server that the site environment
 * variable names. Make builds a box with the running version and the test certificate as the only
 * one trusted, and its callbacks record notices and opened URLs in the fixture's vectors. Check
 * clicks the check and pumps events until the status label shows a result. The cases cover how the
 * page's version tag is compared, which answers count as unreachable, how far a page is read,
 * refused certificates, time-outs and requests that cannot be issued.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSslCertificate>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/TAboutBox.h"
#include "app/TUpdateRequest.h"
#include "tests/app/LoopbackHttpsServer.h"
#include "tests/app/ProductPage.h"
#include "tests/app/QtTestApplication.h"
#include "tests/fixtures/LoopbackTlsIdentities.h"

namespace {

// Release 1 shows as the letter b: VersionTexts reads it as "1.38b  build: 157", and a page tag
// "1.38b_157" counts as the same version.
const ProgramVersion kRunning{1, 38, 1, 157};
constexpr const char* kProductPath = "/vantoria-software";
// The most content bytes a check reads; the bound cases place the tag's closing quote just at it
// and one byte past it.
constexpr qsizetype kBound = TUpdateRequest::kMaxContentBytes;

QByteArray Page(const char* value)
{
    // The version goes into a meta tag named Vantoria; the "no marker" case shows that a version
    // in the body text alone is not found.
    return QByteArray("<html><head><meta name=\"Vantoria\" content=\"") + value + "\"></head><body>Vantoria</body></html>";
}

QByteArray Padded(QByteArray page, int size)
{
    // Blanks are added after the closing html tag up to size bytes, so the tag stays near the
    // start of a longer page.
    page.append(size - page.size(), ' ');
    return page;
}

// Where the tag goes for the value's closing quote to be byte n of the page.
qsizetype TagQuotedAt(const char* value, qsizetype n) { return n - (VersionTag(value).size() - 1); }

class AboutBoxTest : public ::testing::Test
{
protected:
    // The main server presents the trusted identity whose certificate Make adds to each box's
    // trusted list.
    AboutBoxTest() : server(LoopbackTls::kTrustedCertificate, LoopbackTls::kTrustedKey)
    {
        QtTestApplication();
    }

    void SetUp() override
    {
        ASSERT_TRUE(server.Start()) << "loopback server";
        // Each box made afterwards sends its check to this server until TearDown resets the
        // variable.
        Serve(server);
    }

    void TearDown() override { setenv(TAboutBox::kSiteVariable, kNoUpdateSite, 1); }

    static void Serve(const LoopbackHttpsServer& s)
    {
        setenv(TAboutBox::kSiteVariable, s.BaseUrl().toUtf8().constData(), 1);
    }

    std::unique_ptr<TAboutBox> Make()
    {
        // The cases expect exactly one notice, kStatusNotice, when a newer version is found, and
        // none otherwise.
        auto box = std::make_unique<TAboutBox>(nullptr, [this](const QString& text) { notices.push_back(text); });
        box->SetVersionNumbers(kRunning);
        // Only the test certificate is trusted; UntrustedCertificateIsRefused replaces this with
        // an empty list.
        box->UpdateRequest()->SetTrustedCertificates({QSslCertificate(QByteArray(LoopbackTls::kTrustedCertificate))});
        // The download button records the URL here instead of opening it.
        box->openUrl = [this](const QUrl& url) { opened.push_back(url); };
        return box;
    }


    static QString Status(TAboutBox& box) { return Child<QLabel>(&box, "UpdateStatusLabel")->text(); }

    // Runs a check to its end; the result text, or empty when none is shown.
    static QString Check(TAboutBox& box)
    {
        box.VersionCheckClick();
        auto* status = Child<QLabel>(&box, "UpdateStatusLabel");
        // If the label never shows, the expectation fails and Check returns an empty string
        // instead of stale text.
        EXPECT_TRUE(ProcessEventsUntil([&] { return !status->isHidden(); }));
        return status->isHidden() ? QString() : status->text();
    }

    LoopbackHttpsServer server;
    std::vector<QString> notices;
    std::vector<QUrl> opened;
};

TEST_F(AboutBoxTest, VersionTexts)
{
    auto box = Make();
    box->SetVersionText(QString::fromStdString(kRunning.Text()), QStringLiteral("Vantorecap"));
    EXPECT_EQ(Child<QLineEdit>(box.get(), "VersionName")->text(), QStringLiteral("Version: 1.38b  build: 157"));
    EXPECT_EQ(Child<QLineEdit>(box.get(), "AppName")->text(), QStringLiteral("Vantorecap"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("About"));
}

TEST_F(AboutBoxTest, PagesOfTheMakersSiteOrOfTheOneNamed)
{
    unsetenv(TAboutBox::kSiteVariable);
    // With no variable set, the maker's site is used. With one set, its base replaces the site,
    // and its trailing slash does not double the path's slash.
    EXPECT_EQ(TAboutBox::SiteUrl(TAboutBox::kProductPath), QUrl("https://www.korvo.example/vantoria-software"));
    EXPECT_EQ(TAboutBox::SiteUrl(TAboutBox::kDownloadPath), QUrl("https://www.korvo.example/downloads"));
    setenv(TAboutBox::kSiteVariable, "https://127.0.0.1:4443/", 1);
    EXPECT_EQ(TAboutBox::SiteUrl(TAboutBox::kProductPath), QUrl("https://127.0.0.1:4443/vantoria-software"));
}

TEST_F(AboutBoxTest, ResultOfEachAnswer)
{
    using Answer = LoopbackHttpsServer::Answer;
    struct Case
    {
        const char* name;
        Answer answer;
        const char* moved; // a redirect's target and its answer
        Answer movedAnswer;
        const char* result;
    };
    // Older and equal versions both read as up to date. A tag with no release letter, no build or
    // a build that is not a number is reported as not reachable, as are 404 and 500 answers. A
    // closing quote at byte kBound is still read, while one byte later is not.
    const Case cases[] = {
        {"same version", {200, Page("Vantoria1.38b_157"), {}}, nullptr, {}, TAboutBox::kUpToDate},
        {"older", {200, Page("1.37z_999"), {}}, nullptr, {}, TAboutBox::kUpToDate},
        {"newer release", {200, Page("1.38c_1"), {}}, nullptr, {}, TAboutBox::kNewVersion},
        {"newer minor", {200, Page("1.39a_0"), {}}, nullptr, {}, TAboutBox::kNewVersion},
        {"no minor", {200, Page("138b_5"), {}}, nullptr, {}, TAboutBox::kNewVersion},
        {"no release letter", {200, Page("1.38_157"), {}}, nullptr, {}, TAboutBox::kNotReachable},
        {"no build", {200, Page("1.39b"), {}}, nullptr, {}, TAboutBox::kNotReachable},
        {"bad build", {200, Page("1.39b_x"), {}}, nullptr, {}, TAboutBox::kNotReachable},
        {"no marker", {200, "<html><body>Vantoria 1.39a_0</body></html>", {}}, nullptr, {}, TAboutBox::kNotReachable},
        {"not found", {404, Page("1.39a_0"), {}}, nullptr, {}, TAboutBox::kNotReachable},
        {"server error", {500, Page("1.39a_0"), {}}, nullptr, {}, TAboutBox::kNotReachable},
        {"20 KB", {200, Padded(Page("1.39a_0"), 20000), {}}, nullptr, {}, TAboutBox::kNewVersion},
        {"300 KB, the tag at 3 KB", {200, ProductPage("1.39a_0", 3000, 300000), {}}, nullptr, {}, TAboutBox::kNewVersion},
        {"1.5 MB, the tag at 1 MB", {200, ProductPage("1.39a_0", 1000000, 1500000), {}}, nullptr, {}, TAboutBox::kNewVersion},
        {"1.5 MB, the same version at 1 MB", {200, ProductPage("1.38b_157", 1000000, 1500000), {}}, nullptr, {}, TAboutBox::kUpToDate},
        {"quote the last byte read", {200, ProductPage("1.39a_0", TagQuotedAt("1.39a_0", kBound), kBound + 4096), {}}, nullptr, {},
         TAboutBox::kNewVersion},
        {"quote past the bound", {200, ProductPage("1.39a_0", TagQuotedAt("1.39a_0", kBound + 1), kBound + 4096), {}}, nullptr, {},
         TAboutBox::kNotReachable},
        {"moved", {302, {}, "Location: /moved\r\n"}, "/moved", {200, Page("1.39a_0"), {}}, TAboutBox::kNewVersion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Routing again each round replaces the last case's answer on the same path.
        server.Route(kProductPath, c.answer);
        if (c.moved)
            server.Route(c.moved, c.movedAnswer);
        notices.clear();
        auto box = Make();
        EXPECT_EQ(Check(*box), QString::fromLatin1(c.result));
        // A redirect is followed, so the last request is for the moved path.
        EXPECT_EQ(server.Requests().last(), QByteArray(c.moved ? c.moved : kProductPath));
        const bool newer = c.result == TAboutBox::kNewVersion;
        EXPECT_EQ(notices, newer ? std::vector<QString>{QString::fromLatin1(TAboutBox::kStatusNotice)}
                                 : std::vector<QString>{});
        // The download button is shown only for a newer version.
        EXPECT_EQ(Child<QPushButton>(box.get(), "DownloadButton")->isHidden(), !newer);
    }
}

TEST_F(AboutBoxTest, NewerVersionOffersTheDownloadPage)
{
    server.Route(kProductPath, {200, Page("1.39a_0"), {}});
    auto box = Make();
    ASSERT_EQ(Check(*box), QString::fromLatin1(TAboutBox::kNewVersion));
    auto* status = Child<QLabel>(box.get(), "UpdateStatusLabel");
    // Where the status label sits when a newer version is shown, with the check and loading labels
    // hidden.
    EXPECT_EQ(status->pos(), QPoint(61, 44));
    EXPECT_TRUE(Child<QLabel>(box.get(), "VersionCheck")->isHidden());
    EXPECT_TRUE(Child<QLabel>(box.get(), "LoadingLabel")->isHidden());

    Child<QPushButton>(box.get(), "DownloadButton")->click();
    ASSERT_EQ(opened.size(), 1u);
    // The download page comes from the named site's kDownloadPath.
    EXPECT_EQ(opened[0], QUrl(server.BaseUrl() + "/downloads"));
}

// While a check runs the label is disabled and the dots cycle; at the end everything is as before.
TEST_F(AboutBoxTest, CheckingAnimationAndItsEnd)
{
    server.Route(kProductPath, {200, Page("1.38b_157"), {}});
    auto box = Make();
    auto* versionCheck = Child<QLabel>(box.get(), "VersionCheck");
    auto* loading = Child<QLabel>(box.get(), "LoadingLabel");
    auto* timer = box->findChild<QTimer*>(QStringLiteral("LoadingAnimationTimer"));
    ASSERT_NE(timer, nullptr);

    // A real left-button release on the VersionCheck label starts the check, as a click does.
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(versionCheck, &click);
    EXPECT_FALSE(versionCheck->isEnabled());
    EXPECT_FALSE(loading->isHidden());
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 300);
    std::vector<QString> shown{loading->text()};
    // Ticking by hand walks through one, two and three dots and back to the bare word.
    for (int tick = 0; tick < 4; ++tick) {
        box->LoadingAnimationTimerTimer();
        shown.push_back(loading->text());
    }
    EXPECT_EQ(shown, (std::vector<QString>{"Checking", "Checking.", "Checking..", "Checking...", "Checking"}));

    ASSERT_TRUE(ProcessEventsUntil([&] { return !box->UpdateRequest()->IsRunning(); }));
    EXPECT_EQ(Status(*box), QString::fromLatin1(TAboutBox::kUpToDate));
    EXPECT_TRUE(versionCheck->isEnabled());
    EXPECT_TRUE(loading->isHidden());
    EXPECT_FALSE(timer->isActive());

    // A second check runs on the same request and hides the old result meanwhile.
    box->VersionCheckClick();
    EXPECT_TRUE(Child<QLabel>(box.get(), "UpdateStatusLabel")->isHidden());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !box->UpdateRequest()->IsRunning(); }));
    // The second check reached the server too, giving two requests in all.
    EXPECT_EQ(server.Requests().size(), 2);
}

// A certificate the check does not trust is refused before any request: one of another server,
// and the test's own when only the system's authorities are trusted.
TEST_F(AboutBoxTest, UntrustedCertificateIsRefused)
{
    LoopbackHttpsServer stranger(LoopbackTls::kStrangerCertificate, LoopbackTls::kStrangerKey);
    ASSERT_TRUE(stranger.Start());
    for (LoopbackHttpsServer* s : {&stranger, &server}) {
        s->Route(kProductPath, {200, Page("1.39a_0"), {}});
        Serve(*s);
        auto box = Make();
        if (s == &server)
            box->UpdateRequest()->SetTrustedCertificates({});
        EXPECT_EQ(Check(*box), QString::fromLatin1(TAboutBox::kNotReachable));
        // One connection accepted but no request seen means the check gave up during the
        // handshake.
        EXPECT_EQ(s->Accepted(), 1);
        EXPECT_TRUE(s->Requests().isEmpty());
    }
    EXPECT_TRUE(notices.empty());
}

// The server takes the connection and says nothing, before the handshake or after the request:
// the check ends by its own time-out.
TEST_F(AboutBoxTest, SilentServerTimesOut)
{
    server.Route(kProductPath, {200, Page("1.39a_0"), {}});
    int accepted = 0;
    // BeforeHandshake never gets a request and AfterRequest gets one, so each round adds one
    // accepted connection.
    for (auto silence : {LoopbackHttpsServer::Silence::BeforeHandshake, LoopbackHttpsServer::Silence::AfterRequest}) {
        SCOPED_TRACE(static_cast<int>(silence));
        server.SetSilence(silence);
        auto box = Make();
        EXPECT_EQ(Check(*box), QString::fromLatin1(TAboutBox::kNotReachable));
        EXPECT_EQ(server.Accepted(), ++accepted);
        EXPECT_TRUE(notices.empty());
    }
    EXPECT_EQ(server.Requests().size(), 1); // only the silence after the request saw one
}

// However the server sends, the check reads the page up to the tag's closing quote and ends there,
// closing the connection itself; past the bound it reads nothing more either. A page cut short
// after the quote still has its result. A page sent a byte at a time, each byte well within the gap
// the check allows, still ends by the overall time limit.
TEST_F(AboutBoxTest, CheckReadsUpToTheTagOrTheBound)
{
    using Flow = LoopbackHttpsServer::Flow;
    // Each byte comes within the gap allowed between reads, yet the whole page at this pace passes
    // the overall limit.
    constexpr int kDripMs = 4000;
    static_assert(kDripMs < TUpdateRequest::kResponseTimeoutMs);
    const QByteArray page = ProductPage("1.39a_0", 3000, 20000);
    // The tag "1.39a_0" is 7 bytes, so + 8 also keeps its closing quote.
    const QByteArray upToTheQuote = page.left(page.indexOf("1.39a_0") + 8);
    struct Case
    {
        const char* name;
        Flow flow;
        int dripMs;
        int dripBytes;
        LoopbackHttpsServer::Answer answer;
        const char* result;
        // The content bytes the server sent for a case must lie in [sentAtLeast, sentBelow). For
        // example, an endless page with no tag must send at least kBound bytes but stops under 2 *
        // kBound.
        qint64 sentAtLeast; // content bytes the server got out before the client closed
        qint64 sentBelow;
    };
    const Case cases[] = {
        {"without end, the tag first", Flow::Endless, 0, 1, {200, Page("1.39a_0"), {}}, TAboutBox::kNewVersion, 0, kBound},
        {"without end, no tag", Flow::Endless, 0, 1, {200, "<html>", {}}, TAboutBox::kNotReachable, kBound, 2 * kBound},
        {"declared longer than the bound", Flow::Endless, 0, 1, {200, page, "Content-Length: 104857600\r\n"},
         TAboutBox::kNewVersion, 0, kBound},
        {"nothing after the closing quote", Flow::Stall, 0, 1, {200, upToTheQuote, {}}, TAboutBox::kNewVersion,
         upToTheQuote.size(), upToTheQuote.size() + 1},
        {"cut short after the closing quote", Flow::Cut, 0, 1, {200, upToTheQuote, {}}, TAboutBox::kNewVersion,
         upToTheQuote.size(), upToTheQuote.size() + 1},
        {"cut short before it", Flow::Cut, 0, 1, {200, upToTheQuote.chopped(1), {}}, TAboutBox::kNotReachable,
         upToTheQuote.size() - 1, upToTheQuote.size()},
        {"in small pieces", Flow::Drip, 1, 7, {200, page, {}}, TAboutBox::kNewVersion, upToTheQuote.size(), page.size()},
        {"a byte at a time", Flow::Drip, kDripMs, 1, {200, page, {}}, TAboutBox::kNotReachable, 0, upToTheQuote.size()},
    };
    // ClosedByClient counts up across all cases on the one server; Cut cases are skipped because
    // there the server closes first.
    int closed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Route(kProductPath, c.answer);
        server.SetFlow(c.flow, c.dripMs, c.dripBytes);
        // ContentSent is cumulative, so each case measures its own difference.
        const qint64 sentBefore = server.ContentSent();
        notices.clear();
        auto box = Make();
        EXPECT_EQ(Check(*box), QString::fromLatin1(c.result));
        EXPECT_FALSE(box->UpdateRequest()->IsRunning());
        // The check closes the connection, unless the server did.
        if (c.flow != Flow::Cut) {
            EXPECT_TRUE(ProcessEventsUntil([&] { return server.ClosedByClient() == closed + 1; }));
            ++closed;
        }
        const qint64 sent = server.ContentSent() - sentBefore;
        EXPECT_GE(sent, c.sentAtLeast);
        EXPECT_LT(sent, c.sentBelow);
        const bool newer = c.result == TAboutBox::kNewVersion;
        EXPECT_EQ(notices, newer ? std::vector<QString>{QString::fromLatin1(TAboutBox::kStatusNotice)}
                                 : std::vector<QString>{});
    }
}

TEST_F(AboutBoxTest, RequestThatCannotBeIssuedFailsAtOnce)
{
    // A plain http site, a file URL and text that is not a URL each fail at once. The result shows
    // right after the click with no events processed, and the download button opens nothing.
    for (const char* site : {"http://127.0.0.1:1", "file:///etc", "not a url"}) {
        SCOPED_TRACE(site);
        setenv(TAboutBox::kSiteVariable, site, 1);
        auto box = Make();
        box->VersionCheckClick();
        EXPECT_EQ(Status(*box), QString::fromLatin1(TAboutBox::kNotReachable));
        EXPECT_FALSE(Child<QLabel>(box.get(), "UpdateStatusLabel")->isHidden());
        EXPECT_TRUE(Child<QLabel>(box.get(), "VersionCheck")->isEnabled());
        EXPECT_FALSE(box->findChild<QTimer*>(QStringLiteral("LoadingAnimationTimer"))->isActive());
        box->DownloadButtonClick();
        EXPECT_TRUE(opened.empty());
    }
}

} // namespace
