#include "extraction/result_file.h"
#include "extraction/csv.h"
#include "extraction/errors.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

namespace kobelin {
namespace {

namespace fs = std::filesystem;

class ResultFile : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("kobelin-result-file-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path folder_;
};

const std::string bom_and_header(file_header);

ItemRow row_named(const std::string& name) {
    ItemRow row;
    row.name = name;
    row.currentprice = "1";
    row.cate1 = "c";
    return row;
}

TEST_F(ResultFile, HeaderThenPagesAppendedWithOneByteOrderMark) {
    const fs::path file = folder_ / "r.csv";
    write_h(file);
    EXPECT_EQ(read(file), bom_and_header);
    write(file, {row_named("a"), row_named("b")});
    write(file, {});
    write(file, {row_named("c")});
    EXPECT_EQ(read(file),
              bom_and_header + "a,1,-,,,,,,c,,,\r\nb,1,-,,,,,,c,,,\r\nc,1,-,,,,,,c,,,\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1)
        << "no partial file is left behind";
}

TEST_F(ResultFile, WriteHEmptiesAnExistingFile) {
    const fs::path file = folder_ / "r.csv";
    std::ofstream(file) << "old contents\n";
    write_h(file);
    EXPECT_EQ(read(file), bom_and_header);
}

TEST_F(ResultFile, ClaimNeverReusesAnExistingName) {
    const fs::path first = claim_result_file(folder_, "Kobelin_k_t.csv");
    const fs::path second = claim_result_file(folder_, "Kobelin_k_t.csv");
    const fs::path third = claim_result_file(folder_, "Kobelin_k_t.csv");
    EXPECT_EQ(first, folder_ / "Kobelin_k_t.csv");
    EXPECT_EQ(second, folder_ / "Kobelin_k_t (2).csv");
    EXPECT_EQ(third, folder_ / "Kobelin_k_t (3).csv");
    EXPECT_TRUE(fs::exists(third));
}

TEST_F(ResultFile, FailuresAreReportedWithTheFileName) {
    const fs::path missing_folder = folder_ / "no" / "such";
    try {
        claim_result_file(missing_folder, "x.csv");
        FAIL() << "claiming in a missing folder succeeded";
    } catch (const ExtractionError& error) {
        EXPECT_NE(std::string(error.what()).find((missing_folder / "x.csv").string()),
                  std::string::npos)
            << error.what();
    }
    EXPECT_THROW(write_h(missing_folder / "x.csv"), ExtractionError);
    EXPECT_THROW(write(folder_ / "removed.csv", {row_named("a")}), ExtractionError);
}

}  // namespace
}  // namespace kobelin
