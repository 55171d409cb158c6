/*
 * Follows a favicon from the request through decoding to the badge that shows it. Helpers build
 * images in memory, some byte by byte, so that a header can claim a size the data does not have.
 * The scripted server counts requests, which shows what came from the cache, and can hold an
 * answer back so that a test can act while a fetch is under way. A lookup ends with an image or
 * with no value, and failures are remembered just as images are.
 */
#include "popover/FaviconCache.h"

#include "client/ClientIdentity.h"
#include "popover/FaviconImage.h"
#include "popover/ProjectBadge.h"
#include "support/AsyncTest.h"
#include "support/ScriptedServer.h"
#include "support/VirtualTime.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

QByteArray imageBytes(int width, int height, const char* format = "png")
{
    // The solid colour survives PNG encoding exactly, and the badge test below looks for it in the
    // middle of the tile.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(200, 40, 40));
    return encoded(image, format);
}

// Computes the checksum that PNG requires after each chunk, one bit at a time. The register starts
// with all bits set and is inverted at the end, both of which the format prescribes.
quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : data) {
        // Where char is signed, a byte such as 0x89 would widen to 0xffffff89 and disturb the
        // upper bits; the cast keeps it to 8 bits.
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit) {
            // 0u - 1 is all ones and 0u - 0 is zero, so the polynomial is applied only when the
            // bit shifted out was set, without a branch.
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// PNG stores its numbers with the highest byte first: 13 becomes 00 00 00 0d on any machine.
QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A well-formed PNG whose header claims the given dimensions, with a token of pixel data.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    // The length is passed along with the literal because it contains zero bytes, at which a plain
    // conversion from a C string would stop.
    QByteArray header = "IHDR" + bigEndian(width) + bigEndian(height) + QByteArray("\x08\x06\x00\x00\x00", 5);
    const QByteArray data = "IDAT" + QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    // A chunk is its length, its name, its data and a checksum. The length counts the data alone,
    // 4 + 4 + 5 = 13 for the header, while the checksum also covers the name; that is why header
    // and data start with theirs.
    return QByteArray("\x89PNG\r\n\x1a\n") + bigEndian(13) + header + bigEndian(crc32(header)) + bigEndian(8) + data +
           bigEndian(crc32(data)) + bigEndian(0) + "IEND" + bigEndian(crc32("IEND"));
}

// An icon file whose frames are PNGs of the given square sides.
QByteArray icoWithFrames(const QList<int>& sides)
{
    // The length is needed here as well: the literal starts with a zero byte and would otherwise
    // give an empty array.
    QByteArray directory("\x00\x00\x01\x00", 4);
    directory.append(char(sides.size())).append('\0');
    QByteArray payloads;
    // The directory takes 6 bytes plus 16 for each frame, and the pictures follow it. With three
    // frames the first one starts at 6 + 48 = 54.
    const int firstOffset = 6 + 16 * int(sides.size());
    for (const int side : sides) {
        const QByteArray png = imageBytes(side, side);
        QByteArray entry;
        // A side has a single byte in the directory, so 256 does not fit; the icon format writes
        // it as 0.
        entry.append(char(side >= 256 ? 0 : side)).append(char(side >= 256 ? 0 : side));
        entry.append('\0').append('\0');     // colours, reserved
        entry.append("\x01\x00\x20\x00", 4); // planes 1, 32 bits
        // Icon files store numbers with the lowest byte first, the opposite of the PNG data they
        // carry here.
        QByteArray size(4, Qt::Uninitialized);
        qToLittleEndian(quint32(png.size()), size.data());
        QByteArray offset(4, Qt::Uninitialized);
        // Uses the size of the pictures gathered so far, so it must be worked out before this
        // frame's own picture is appended.
        qToLittleEndian(quint32(firstOffset + payloads.size()), offset.data());
        directory.append(entry).append(size).append(offset);
        payloads.append(png);
    }
    return directory + payloads;
}

ScriptedResponse imageResponse(QByteArray body, QByteArray type = "image/png")
{
    ScriptedResponse response;
    response.body = std::move(body);
    return response.withHeader("Content-Type", type);
}

class FaviconCacheTest : public ::testing::Test
{
protected:
    // Runs the lookup to its end before returning. Tests that need to act during a fetch call
    // cache.image() directly instead.
    std::optional<QImage> lookUp(const QUrl& url) { return runTask(cache.image(url)); }

    // Declared before the cache, so the cache is destroyed first and its requests do not outlast
    // the server.
    ScriptedServer server;
    FaviconCache cache{TimerSource::system()};
};

TEST_F(FaviconCacheTest, FetchesOnceWithTheUserAgentAndNoCredentials)
{
    server.route("GET", "/icon.png", imageResponse(imageBytes(128, 96)));
    const QUrl url = server.url(u"/icon.png"_s);

    const auto first = lookUp(url);
    ASSERT_TRUE(first);
    // Stored at most 64 on a side, aspect kept.
    EXPECT_EQ(first->size(), QSize(64, 48));
    // Answered from memory: the request count below is still 1 after two lookups.
    EXPECT_EQ(lookUp(url)->size(), QSize(64, 48));
    ASSERT_EQ(server.requestCount(), 1);

    const ScriptedRequest request = server.request(0);
    EXPECT_EQ(request.header("User-Agent"), ClientIdentity::userAgent().toUtf8());
    EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_FALSE(request.hasHeader("Cookie"));

    // Credentials written into the address stay on this machine, even when the site asks for them.
    server.route("GET", "/private.png",
                 ScriptedResponse::empty(401).withHeader("WWW-Authenticate", R"(Basic realm="icons")"));
    QUrl withCredentials = server.url(u"/private.png"_s);
    withCredentials.setUserInfo(u"user:secret"_s);
    EXPECT_EQ(lookUp(withCredentials), std::nullopt);
    // Goes through all requests so far, which would include a second try sent in reply to the 401.
    for (const ScriptedRequest& sent : server.requests()) {
        EXPECT_FALSE(sent.hasHeader("Authorization"));
    }
}

TEST_F(FaviconCacheTest, FailuresAreFetchedOnce)
{
    server.route("GET", "/missing.ico", ScriptedResponse::empty(404));
    server.route("GET", "/text", ScriptedResponse::text("not an image"));
    server.route(
        "GET", "/vector.svg",
        imageResponse(
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16"/></svg>)",
            "image/svg+xml"));
    // The body is tiny but claims 2.5 billion pixels, about 10 GB at 4 bytes each, so the size has
    // to be refused from the header before memory is reserved.
    server.route("GET", "/huge.png", imageResponse(pngClaiming(50'000, 50'000)));
    // Starts with a complete picture and exceeds the limit by just that picture's length, so it is
    // refused for its size and not for its content.
    server.route("GET", "/big.png", imageResponse(imageBytes(4, 4) + QByteArray(FaviconCache::maximumBodyBytes, 'x')));
    for (const char* path : {"/missing.ico", "/text", "/vector.svg", "/huge.png", "/big.png"}) {
        SCOPED_TRACE(path);
        const QUrl url = server.url(QString::fromLatin1(path));
        const int before = server.requestCount();
        EXPECT_EQ(lookUp(url), std::nullopt);
        // The second lookup repeats the answer without a request, which is why the count rises by
        // 1 and not by 2.
        EXPECT_EQ(lookUp(url), std::nullopt);
        EXPECT_TRUE(cache.isMiss(url));
        EXPECT_EQ(server.requestCount(), before + 1);
    }
}

TEST_F(FaviconCacheTest, FollowsThreeRedirectsButNotFour)
{
    server.route("GET", "/icon.png", imageResponse(imageBytes(16, 16)));
    server.route("GET", "/a", ScriptedResponse::redirect(302, "/b"));
    // This target is a full address while the others are paths, so both forms of the Location
    // header are followed.
    server.route("GET", "/b", ScriptedResponse::redirect(301, server.url(u"/c"_s).toEncoded()));
    server.route("GET", "/c", ScriptedResponse::redirect(307, "/icon.png"));
    server.route("GET", "/z", ScriptedResponse::redirect(302, "/a"));
    server.route("GET", "/ftp", ScriptedResponse::redirect(302, "ftp://127.0.0.1/icon.png"));

    const auto three = lookUp(server.url(u"/a"_s));
    ASSERT_TRUE(three);
    EXPECT_EQ(three->size(), QSize(16, 16));
    // From /a the steps are /b, /c and /icon.png, exactly three. Starting at /z puts one more in
    // front, so that chain stops at /c and the count for the icon stays at 1.
    EXPECT_EQ(server.requestsTo("GET", "/icon.png").size(), 1);

    EXPECT_EQ(lookUp(server.url(u"/z"_s)), std::nullopt);
    EXPECT_EQ(server.requestsTo("GET", "/icon.png").size(), 1);
    // The miss is stored under the address that was asked for, not under the one where the chain
    // stopped.
    EXPECT_TRUE(cache.isMiss(server.url(u"/z"_s)));

    EXPECT_EQ(lookUp(server.url(u"/ftp"_s)), std::nullopt);
}

TEST(FaviconRedirects, NeverToALessSafeOrOtherScheme)
{
    struct Case
    {
        const char* from;
        const char* to;
        bool allowed;
    };
    // Moving to another host is fine and so is going from http to https. Going from https to http
    // is not, nor is any scheme outside those two; capitals in the scheme change nothing.
    const Case cases[] = {
        {"https://a.test/x", "https://b.test/y", true},   {"http://a.test/x", "https://a.test/x", true},
        {"http://a.test/x", "http://b.test/y", true},     {"https://a.test/x", "http://a.test/x", false},
        {"HTTPS://a.test/x", "HTTP://a.test/x", false},   {"http://a.test/x", "ftp://a.test/x", false},
        {"https://a.test/x", "file:///etc/hosts", false}, {"http://a.test/x", "data:image/png;base64,AA", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FaviconCache::mayRedirect(QUrl(QString::fromLatin1(c.from)), QUrl(QString::fromLatin1(c.to))),
                  c.allowed)
            << c.from << " → " << c.to;
    }
}

TEST(FaviconDecode, RasterFormatsOnlyWithinSizeLimits)
{
    EXPECT_EQ(FaviconCache::decode(imageBytes(32, 32, "jpeg"))->size(), QSize(32, 32));
    // A picture smaller than 64 keeps its size; only larger ones are scaled, as 1024 by 512
    // becomes 64 by 32 below.
    EXPECT_EQ(FaviconCache::decode(imageBytes(20, 10, "bmp"))->size(), QSize(20, 10));
    EXPECT_EQ(FaviconCache::decode(imageBytes(1024, 512))->size(), QSize(64, 32));
    // 1024 is still accepted on a side and 1025 is not. One side over the limit is enough, however
    // short the other is.
    EXPECT_EQ(FaviconCache::decode(imageBytes(1025, 8)), std::nullopt);
    EXPECT_EQ(FaviconCache::decode(pngClaiming(50'000, 50'000)), std::nullopt);
    // Qt can read this format, so the refusal comes from the cache's own choice of formats.
    EXPECT_EQ(FaviconCache::decode(encoded(QImage(8, 8, QImage::Format_RGB32), "xpm")), std::nullopt);
    EXPECT_EQ(FaviconCache::decode(QByteArray()), std::nullopt);
    EXPECT_EQ(FaviconCache::decode(QByteArray("\x89PNG\r\n\x1a\ngarbage")), std::nullopt);
}

TEST(FaviconDecode, TakesTheIconFrameNearestTheStoredSize)
{
    // The distances to 64 are 48, 16 and 192, so the frame of 48 is taken, and it is not enlarged.
    EXPECT_EQ(FaviconCache::decode(icoWithFrames({16, 48, 256}))->size(), QSize(48, 48));
    // 32 and 96 are as near to 64: the larger wins and is scaled down.
    EXPECT_EQ(FaviconCache::decode(icoWithFrames({16, 32, 96}))->size(), QSize(64, 64));
}

TEST_F(FaviconCacheTest, OverlappingLookupsShareOneRequest)
{
    server.route("GET", "/icon.png", imageResponse(imageBytes(16, 16)));
    // Keeps the answer back so that the second lookup surely starts while the first is still
    // waiting; otherwise it could be served from the cache.
    server.hold("GET", "/icon.png");
    const QUrl url = server.url(u"/icon.png"_s);

    // The outer optional says whether the lookup has finished, the inner one whether it found an
    // image.
    std::optional<std::optional<QImage>> first;
    std::optional<std::optional<QImage>> second;
    // The task and the target are parameters, not captures, because a coroutine keeps its
    // parameters in its own frame while it is suspended.
    const auto collect = [](QCoro::Task<std::optional<QImage>> task,
                            std::optional<std::optional<QImage>>* out) -> QCoro::Task<void> { *out = co_await task; };
    auto a = collect(cache.image(url), &first);
    auto b = collect(cache.image(url), &second);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_TRUE(cache.isFetching(url));
    server.release("GET", "/icon.png");
    ASSERT_TRUE(waitUntil([&] { return first && second; }));
    ASSERT_TRUE(*first);
    ASSERT_TRUE(*second);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(FaviconCacheTest, AViewThatWentAwayLeavesItsResultForTheNextLookup)
{
    server.route("GET", "/icon.png", imageResponse(imageBytes(16, 16)));
    server.hold("GET", "/icon.png");
    const QUrl url = server.url(u"/icon.png"_s);

    auto* view = new FaviconImage(nullptr, &cache);
    view->setUrl(url);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    // The fetch is under way and held at this point. It belongs to the cache and not to the view,
    // so it has to carry on without anyone waiting for it.
    delete view;

    server.release("GET", "/icon.png");
    // Waits on the cache before looking up, so that the lookup below finds a stored result and
    // does not merely join the fetch.
    ASSERT_TRUE(waitUntil([&] { return cache.cachedImage(url).has_value(); }));
    EXPECT_TRUE(lookUp(url));
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(FaviconCacheTest, NoFetchWithoutAWebAddress)
{
    // These return no value before the network is touched, as the request count of 0 at the end
    // confirms.
    EXPECT_EQ(runTask(cache.image(std::nullopt)), std::nullopt);
    EXPECT_EQ(lookUp(QUrl(u"ftp://127.0.0.1/icon.png"_s)), std::nullopt);
    EXPECT_EQ(lookUp(QUrl(u"file:///etc/hosts"_s)), std::nullopt);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(FaviconCacheTimeOut, ATimeOutIsRememberedAsAMiss)
{
    ScriptedServer server;
    VirtualTime time;
    // Uses a cache on virtual time instead of the fixture's, so the timeout can pass without real
    // waiting.
    FaviconCache cache(time);
    server.route("GET", "/slow.png", imageResponse(imageBytes(16, 16)));
    server.hold("GET", "/slow.png");
    const QUrl url = server.url(u"/slow.png"_s);

    std::optional<std::optional<QImage>> result;
    const auto collect = [](QCoro::Task<std::optional<QImage>> task,
                            std::optional<std::optional<QImage>>* out) -> QCoro::Task<void> { *out = co_await task; };
    auto waiting = collect(cache.image(url), &result);
    // Time may move only once the request has reached the server, so that the fetch being timed
    // has really begun.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    // Stops one millisecond short, where the lookup must still be waiting. The last millisecond
    // then ends it, which pins the limit from both sides.
    time.advance(FaviconCache::timeout - std::chrono::milliseconds(1));
    drainEvents();
    EXPECT_FALSE(result);
    time.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_TRUE(cache.isMiss(url));
    server.releaseAll();
}

TEST(FaviconCacheLifetime, AFetchAbandonedByTheCacheEndsItsLookupsQuietly)
{
    ScriptedServer server;
    server.route("GET", "/icon.png", imageResponse(imageBytes(16, 16)));
    server.hold("GET", "/icon.png");
    std::optional<std::optional<QImage>> result;
    const auto collect = [](QCoro::Task<std::optional<QImage>> task,
                            std::optional<std::optional<QImage>>* out) -> QCoro::Task<void> { *out = co_await task; };
    // Held by pointer so that the cache can be destroyed in mid-fetch while the lookup itself
    // lives on.
    auto cache = std::make_unique<FaviconCache>(TimerSource::system());
    auto waiting = collect(cache->image(server.url(u"/icon.png"_s)), &result);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    cache.reset();
    // The waiting lookup must still finish, with no image, and not stay suspended for good.
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::nullopt);
    server.releaseAll();
}

TEST(ProjectBadgeRules, AddressAndLetter)
{
    EXPECT_EQ(ProjectBadge::url(u"  https://acme.test/favicon.ico\n"_s), QUrl(u"https://acme.test/favicon.ico"_s));
    EXPECT_EQ(ProjectBadge::url(u"HTTP://acme.test/i.png"_s), QUrl(u"http://acme.test/i.png"_s));
    // Refused are other schemes, an address without a scheme, blanks, and a host with a space in
    // it.
    for (const QString& refused : {u"ftp://acme.test/i.png"_s, u"acme.test/favicon.ico"_s, u"   "_s, u""_s,
                                   u"javascript:alert(1)"_s, u"https://exa mple.test/"_s}) {
        EXPECT_EQ(ProjectBadge::url(refused), std::nullopt) << refused.toStdString();
    }
    EXPECT_EQ(ProjectBadge::url(std::nullopt), std::nullopt);

    // The letter is the first character as a reader sees it, not the first UTF-16 unit. An e with
    // a combining accent stays whole, a flag is two code points in four units, and the script A is
    // a surrogate pair; cutting after one unit would break them.
    EXPECT_EQ(ProjectBadge::letter(u"acme"_s), u"A"_s);
    EXPECT_EQ(ProjectBadge::letter(u""_s), u""_s);
    EXPECT_EQ(ProjectBadge::letter(u"éclair"_s), u"É"_s);
    EXPECT_EQ(ProjectBadge::letter(u"e\u0301clair"_s), u"E\u0301"_s);
    EXPECT_EQ(ProjectBadge::letter(u"🇩🇪 Shop"_s), u"🇩🇪"_s);
    EXPECT_EQ(ProjectBadge::letter(u"𝒜lpha"_s), u"𝒜"_s);
}

TEST_F(FaviconCacheTest, BadgeShowsTheLetterUntilAFaviconArrives)
{
    server.route("GET", "/icon.png", imageResponse(imageBytes(32, 32)));
    server.route("GET", "/gone.png", ScriptedResponse::empty(404));

    ProjectBadge refused(u"acme"_s, u"ftp://127.0.0.1/icon.png"_s, 24, nullptr, &cache);
    refused.show();
    EXPECT_EQ(refused.placeholderText(), u"A"_s);
    EXPECT_TRUE(refused.favicon()->placeholder()->isVisible());

    ProjectBadge missing(u"bolt"_s, server.url(u"/gone.png"_s).toString(), 24, nullptr, &cache);
    missing.show();
    // The cache records the miss first; draining events afterwards gives the badge the chance to
    // react before it is checked.
    ASSERT_TRUE(waitUntil([&] { return cache.isMiss(server.url(u"/gone.png"_s)); }));
    drainEvents();
    EXPECT_FALSE(missing.favicon()->image());
    EXPECT_TRUE(missing.favicon()->placeholder()->isVisible());

    // The blanks around the address are there on purpose: the badge must trim them as
    // ProjectBadge::url does.
    ProjectBadge found(u"cask"_s, u" "_s + server.url(u"/icon.png"_s).toString() + u" "_s, 24, nullptr, &cache);
    found.show();
    ASSERT_TRUE(waitUntil([&] { return found.favicon()->image().has_value(); }));
    EXPECT_FALSE(found.favicon()->placeholder()->isVisible());
    QImage drawn(found.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    found.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    if (const QString folder = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR"); !folder.isEmpty()) {
        drawn.scaled(drawn.size() * 4).save(folder + u"/badge-favicon.png"_s);
    }
    EXPECT_EQ(drawn.pixelColor(12, 12), QColor(200, 40, 40));
    // x 1 lies in the padding, so a favicon drawn over the whole tile would fail here.
    EXPECT_NE(drawn.pixelColor(1, 12), QColor(200, 40, 40));
    // Drawn inside 3 points of padding.
    EXPECT_EQ(FaviconImage::imageRect(QSizeF(32, 32), QRectF(0, 0, 24, 24)), QRectF(3, 3, 18, 18));
    // 64 by 32 is scaled to fit 18 by 18, giving 18 by 9, and centred: 3 + (18 - 9) / 2 = 7.5 from
    // the top.
    EXPECT_EQ(FaviconImage::imageRect(QSizeF(64, 32), QRectF(0, 0, 24, 24)), QRectF(3, 7.5, 18, 9));

    ProjectBadge again(u"bolt"_s, server.url(u"/gone.png"_s).toString(), 24, nullptr, &cache);
    again.show();
    drainEvents();
    // One request for the missing icon and one for the found one. The ftp address sent none, and
    // the second badge for the missing icon used the remembered miss.
    EXPECT_EQ(server.requestCount(), 2);
}

} // namespace

namespace {

TEST(FaviconDecode, TheClaimedDimensionsAreReadBeforeDecoding)
{
    // The fixture itself is sound: Qt reads the claimed size from its header.
    QByteArray claiming = pngClaiming(50'000, 50'000);
    QBuffer buffer(&claiming);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // If Qt could not read this size, the refusals of the same picture elsewhere might be due to a
    // malformed header and would prove nothing about the size limit.
    EXPECT_EQ(reader.size(), QSize(50'000, 50'000));
}

} // namespace
