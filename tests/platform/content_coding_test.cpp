// Compressed bodies as the client undoes them: whole only when every stream reached its end.
#include "platform/content_coding.h"
#include "site/gzip.h"

#include <gtest/gtest.h>

namespace kobelin {
namespace {

using site::Coding;
using site::compressed;

// Numbers the lines so that no two are alike, which keeps the gzip form from shrinking to almost
// nothing: the corrupt-body row calls substr(400) on it, and that throws if fewer than 400 bytes
// are left. text("p") comes to 32,890 bytes.
std::string text(const std::string& name) {
    std::string lines;
    for (int i = 0; i < 2000; ++i) lines += name + " の出品 " + std::to_string(i) + "\n";
    return lines;
}

// These constants build on one another, and within one source file they are initialised from top
// to bottom, so page has to stay above its compressed forms.
const std::string page = text("p");
const std::string gzipped = compressed(page, Coding::gzip);
const std::string zlib_format = compressed(page, Coding::deflate);
// Without the zlib format's two-byte header and four-byte check value.
const std::string bare_deflate = zlib_format.substr(2, zlib_format.size() - 6);

std::string first_half(const std::string& bytes) { return bytes.substr(0, bytes.size() / 2); }

// An aggregate filled by position: a row that expects a failure has to pass "" for decoded in
// order to reach detail.
struct Case {
    const char* name;
    std::string body;
    std::string content_encoding;
    BodyState state;
    std::string decoded = "";  // when whole
    std::string detail = "";   // how it opens, when not whole
};

TEST(DecodeContent, IsWholeOnlyWhenEveryStreamEnded) {
    // Codings are listed in the order they were applied, so "deflate, gzip" is undone gzip first.
    // With the inner stream cut, the gzip layer still ends properly and the detail names deflate.
    // A gzip trailer is eight bytes, so dropping four leaves the compressed data complete, yet the
    // body still counts as cut off.
    const std::vector<Case> cases = {
        {"NoCoding", page, "", BodyState::whole, page},
        {"Identity", page, "identity", BodyState::whole, page},
        {"Gzip", gzipped, "gzip", BodyState::whole, page},
        {"GzipByItsOldNameInCapitals", gzipped, " X-GZip ", BodyState::whole, page},
        {"Deflate", zlib_format, "deflate", BodyState::whole, page},
        {"BareDeflate", bare_deflate, "deflate", BodyState::whole, page},
        {"TwoCodingsUndoneLastFirst", compressed(zlib_format, Coding::gzip), "deflate, gzip",
         BodyState::whole, page},
        {"TwoGzipMembers", gzipped + compressed(text("q"), Coding::gzip), "gzip", BodyState::whole,
         page + text("q")},
        {"BytesAfterTheLastMember", gzipped + std::string(3, '\0'), "gzip", BodyState::whole, page},
        {"EmptyBody", "", "gzip", BodyState::whole, ""},
        {"GzipFlushedButNeverEnded", compressed(page, Coding::gzip, false), "gzip",
         BodyState::cut_off, "", "gzip: "},
        {"GzipCutInItsTrailer", gzipped.substr(0, gzipped.size() - 4), "gzip", BodyState::cut_off,
         "", "gzip: "},
        {"GzipCutHalfWay", first_half(gzipped), "gzip", BodyState::cut_off, "", "gzip: "},
        {"SecondMemberCut", gzipped + first_half(compressed(text("q"), Coding::gzip)), "gzip",
         BodyState::cut_off, "", "gzip: "},
        {"DeflateFlushedButNeverEnded", compressed(page, Coding::deflate, false), "deflate",
         BodyState::cut_off, "", "deflate: "},
        {"BareDeflateCutHalfWay", first_half(bare_deflate), "deflate", BodyState::cut_off, "",
         "deflate: "},
        {"InnerCodingCut", compressed(first_half(zlib_format), Coding::gzip), "deflate, gzip",
         BodyState::cut_off, "", "deflate: "},
        {"NotGzipAtAll", page, "gzip", BodyState::unreadable, "", "gzip: incorrect header check"},
        {"CorruptInTheMiddle",
         gzipped.substr(0, 200) + std::string(200, '\xFF') + gzipped.substr(400), "gzip",
         BodyState::unreadable, "", "gzip: "},
        {"ACodingNotOffered", page, "br", BodyState::unreadable, "", "br: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // decode_content replaces the body in place, so it gets a copy of the const row's.
        std::string body = c.body;
        // The limit of 1,048,576 bytes is far above the largest decoded body here, two members of
        // 32,890 bytes each, so too_large can't hide the state under test.
        const Decoding decoding = decode_content(body, c.content_encoding, std::size_t{1} << 20);
        EXPECT_EQ(decoding.state, c.state);
        if (c.state == BodyState::whole) {
            EXPECT_EQ(body, c.decoded);
        } else {
            EXPECT_TRUE(decoding.detail.starts_with(c.detail)) << decoding.detail;
        }
    }
}

// A thousand equal letters compress to far less than 999 bytes, so a limit counted in compressed
// bytes would accept both rows. The limit is inclusive: 1000 decoded bytes pass at 1000 and fail
// at 999.
TEST(DecodeContent, CountsTheLimitInDecodedBytes) {
    const std::string thousand(1000, 'a');
    for (const auto& [limit, state] : {std::pair{std::size_t{999}, BodyState::too_large},
                                       std::pair{std::size_t{1000}, BodyState::whole}}) {
        std::string body = compressed(thousand, Coding::gzip);
        EXPECT_EQ(decode_content(body, "gzip", limit).state, state) << limit;
    }
}

}  // namespace
}  // namespace kobelin
