/*
 * Checks how version texts are read, ordered and printed, how a bundle's version and build entries
 * combine into a version, and how the website address can be overridden. The version and bundle
 * tests work on literal values, apart from one that looks at the running program's own bundle. The
 * last test changes an override that outlives a single call, so it clears it at the start and
 * again before its final check.
 */
#include "core/updates/Bundle.h"
#include "core/updates/SemVerVersion.h"
#include "core/updates/UpdateConfig.h"
#include "UpdatePrinters.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// An empty expected value means the whole text must be refused. Otherwise the array holds the
// numbers that must come out.
struct ParseCase {
    const char* text;
    std::optional<std::array<qint64, 3>> expected;  // major, minor, patch
};

}  // namespace

TEST(SemVerVersion, ReadsVersionTexts) {
    using V = std::array<qint64, 3>;
    // A later piece that is not a plain whole number reads as 0, while an unreadable first piece
    // refuses the whole text. So "1.2.3-beta" splits into 1, 2 and "3-beta" and gives 1.2.0, but
    // "v1.2.3" gives nothing. Pieces after the third are ignored.
    const ParseCase cases[] = {
        {"2", V{2, 0, 0}},
        {"2.5", V{2, 5, 0}},
        {"1.2.3", V{1, 2, 3}},
        {"1.2.3.4", V{1, 2, 3}},
        {"1..3", V{1, 0, 3}},
        {"1.x.3", V{1, 0, 3}},
        {"1.2.3-beta", V{1, 2, 0}},
        {"1.2.3+45", V{1, 2, 0}},
        {"1.2.3 ", V{1, 2, 0}},
        {"1.2.", V{1, 2, 0}},
        {"-1.2.3", V{-1, 2, 3}},
        {"+1.2.3", V{1, 2, 3}},
        {"01.02.03", V{1, 2, 3}},
        {"9223372036854775807.0.1", V{std::numeric_limits<qint64>::max(), 0, 1}},
        {"-9223372036854775808", V{std::numeric_limits<qint64>::min(), 0, 0}},
        {"1.9223372036854775808.2", V{1, 0, 2}},  // out of range piece reads as 0
        {"3.1 beta", V{3, 0, 0}},
        {"v1.2.3", std::nullopt},
        {" 1.2.3", std::nullopt},
        {".1.2", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"beta", std::nullopt},
        {"\xd9\xa1.2.3", std::nullopt},  // Arabic-Indic digit one
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = SemVerVersion::fromString(QString::fromUtf8(c.text), 7);
        ASSERT_EQ(v.has_value(), c.expected.has_value());
        // The assertion above has shown that both sides agree, so leaving here also keeps
        // c.expected from being read while empty.
        if (!v) continue;
        EXPECT_EQ(v->major(), (*c.expected)[0]);
        EXPECT_EQ(v->minor(), (*c.expected)[1]);
        EXPECT_EQ(v->patch(), (*c.expected)[2]);
        EXPECT_EQ(v->build(), 7);
    }
}

TEST(SemVerVersion, OrdersByNumbersThenBuild) {
    // The result is dereferenced unchecked, so texts used in this test must be readable ones.
    auto v = [](const char* text, qint64 build) { return *SemVerVersion::fromString(text, build); };
    struct OrderCase {
        SemVerVersion lower;
        SemVerVersion higher;
    };
    // Numbers compare as numbers: 1.9.0 is below 1.10.0, which a text comparison would turn round.
    // The build decides only between equal versions, so 1.2.3 build 99 is still below 1.2.4 build
    // 1.
    const OrderCase less[] = {
        {v("1.9.0", 1), v("1.10.0", 1)},
        {v("1.2.3", 10), v("1.2.3", 11)},
        {v("1.2.3", 99), v("1.2.4", 1)},
        {v("1.99.99", 99), v("2.0.0", 0)},
        {v("-1.0.0", 0), v("0.0.0", 0)},
        {v("1.4.0", 57), v("1.4.0", 58)},
        {v("1.3.9", 99), v("1.4.0", 57)},
    };
    for (const OrderCase& c : less) {
        SCOPED_TRACE((c.lower.description() + " < " + c.higher.description()).toStdString());
        EXPECT_TRUE(c.lower < c.higher);
        EXPECT_TRUE(c.lower <= c.higher);
        EXPECT_TRUE(c.higher > c.lower);
        EXPECT_TRUE(c.higher >= c.lower);
        EXPECT_FALSE(c.lower == c.higher);
        EXPECT_FALSE(c.higher < c.lower);
    }
    // Missing parts count as 0, so "2" and "2.0.0" with the same build are equal, and neither is
    // below the other.
    EXPECT_EQ(v("2", 3), v("2.0.0", 3));
    EXPECT_TRUE(v("2", 3) <= v("2.0.0", 3));
    EXPECT_TRUE(v("2", 3) >= v("2.0.0", 3));
    EXPECT_FALSE(v("2", 3) < v("2.0.0", 3));
}

TEST(SemVerVersion, PrintsVersionAndDescription) {
    const SemVerVersion v = *SemVerVersion::fromString("1.4", 57);
    EXPECT_EQ(v.versionString(), "1.4.0");
    EXPECT_EQ(v.description(), "1.4.0 (build 57)");
    EXPECT_EQ(SemVerVersion(-1, 2, 3, -4).description(), "-1.2.3 (build -4)");
}

TEST(Bundle, VersionTextsAndAppVersion) {
    // Without entries the version falls back to 1.0 and the build to 0, so there is still an app
    // version to compare.
    const Bundle none;
    EXPECT_EQ(none.releaseVersionNumber(), "1.0");
    EXPECT_EQ(none.buildVersionNumber(), "0");
    EXPECT_EQ(none.appVersion(), SemVerVersion(1, 0, 0, 0));

    const Bundle empty(QVariantMap{});
    EXPECT_EQ(empty.appVersion(), SemVerVersion(1, 0, 0, 0));

    // A value that is not text counts as missing.
    const Bundle numbers(QVariantMap{{"CFBundleShortVersionString", 2}, {"CFBundleVersion", 57}});
    EXPECT_EQ(numbers.releaseVersionNumber(), "1.0");
    EXPECT_EQ(numbers.appVersion(), SemVerVersion(1, 0, 0, 0));

    auto bundle = [](const char* version, const char* build) {
        return Bundle(QVariantMap{{"CFBundleShortVersionString", QString(version)}, {"CFBundleVersion", QString(build)}});
    };
    EXPECT_EQ(bundle("2.1.0", "57").appVersion(), SemVerVersion(2, 1, 0, 57));
    EXPECT_EQ(bundle("3.1 beta", "8").appVersion(), SemVerVersion(3, 0, 0, 8));
    // A build that is present must be a whole integer. It gets no fallback, not even when empty,
    // unlike a missing build, which counts as 0.
    for (const char* badBuild : {"1.2", "57a", "", " 57"}) {
        SCOPED_TRACE(badBuild);
        EXPECT_FALSE(bundle("2.1.0", badBuild).appVersion().has_value());
    }
    EXPECT_FALSE(bundle("beta", "57").appVersion().has_value());
}

TEST(Bundle, MainBundleCarriesTheBuiltVersion) {
    EXPECT_EQ(Bundle::main().releaseVersionNumber(), QStringLiteral(BREVANT_VERSION));
    EXPECT_TRUE(Bundle::main().appVersion().has_value());
}

TEST(UpdateConfig, WebsiteIsHttpsWithoutPathAndCanBeOverridden) {
    UpdateConfig::overrideWebsiteAddress({});
    const QUrl site = UpdateConfig::websiteURL();
    EXPECT_EQ(site.scheme(), "https");
    EXPECT_TRUE(site.host().endsWith("brevant.example"));
    EXPECT_TRUE(site.path().isEmpty());
    EXPECT_FALSE(site.toString().endsWith('/'));

    UpdateConfig::overrideWebsiteAddress("http://127.0.0.1:8080");
    EXPECT_EQ(UpdateConfig::websiteURL(), QUrl("http://127.0.0.1:8080"));
    UpdateConfig::overrideWebsiteAddress({});
    EXPECT_EQ(UpdateConfig::websiteAddress(), "https://brevant.example");
}
