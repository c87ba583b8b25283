/*
 * Checks what write_statistics produces, as text and as JSON, against exact expected values. Each
 * test builds a Report in memory and passes it through capture, which lets the writer fill a
 * temporary stream and hands back the bytes. Two tests share one sample whose counts contain ties,
 * so the order of rows is checked as well as the numbers; the third covers a report without
 * findings.
 */
#include "report/statistics_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "report_fixtures.h"

namespace vestigo {
namespace {

using testing::make_finding;

std::string capture(const Report& report, OutputFormat format) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    EXPECT_TRUE(write_statistics(report, format, file).ok());
    std::string text;
    // The stream stands at the end of what was written. Rewinding also does what C requires
    // between writing and reading on one stream.
    std::rewind(file);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    // Closing a tmpfile stream also deletes the file.
    std::fclose(file);
    return text;
}

// Six findings in four files: two functions, two methods, one class, one variable. The nine
// scanned files differ from the four with findings, so a mix-up of the two counts would show.
Report sample_report() {
    Report report;
    report.stats.files = 9;
    report.stats.definitions = 120;
    const Range range{{0, 0}, {0, 1}};
    // Sorted by path, as the analysis hands them over.
    report.findings = {
        make_finding(DefinitionKind::Method, "a", "app.models.M.a", "app/models.py", range, 60),
        make_finding(DefinitionKind::Method, "b", "app.models.M.b", "app/models.py", range, 60),
        make_finding(DefinitionKind::Function, "c", "app.views.c", "app/views.py", range, 60),
        make_finding(DefinitionKind::Variable, "D", "manage.D", "manage.py", range, 60),
        make_finding(DefinitionKind::Function, "e", "tools.x.e", "tools/x.py", range, 60),
        make_finding(DefinitionKind::Class, "F", "tools.x.F", "tools/x.py", range, 60),
    };
    return report;
}

// Equal counts fall back to code order: DC001 comes before DC003 at two each, although the sample
// lists the methods first. manage.py has no folder and is counted under ".".
TEST(StatisticsReport, TextCountsPerCodeThenPerTopFolderMostFirst) {
    EXPECT_EQ(capture(sample_report(), OutputFormat::Text),
              "2  DC001  unused-function\n"
              "2  DC003  unused-method\n"
              "1  DC002  unused-class\n"
              "1  DC004  unused-variable\n"
              "\n"
              "3  app/\n"
              "2  tools/\n"
              "1  .\n"
              "\n"
              "6 dead definition(s) in 4 file(s) (9 files, 120 definitions scanned).\n");
}

TEST(StatisticsReport, JsonIsOneDocumentInTheSameOrder) {
    const nlohmann::json document = nlohmann::json::parse(capture(sample_report(), OutputFormat::Json));
    const nlohmann::json& statistics = document.at("statistics");
    EXPECT_EQ(statistics.at("total"), 6);
    EXPECT_EQ(statistics.at("files"), 4);
    EXPECT_EQ(statistics.at("by_code").size(), 4u);
    // nlohmann::json turns a braced list of pairs that start with strings into an object, so this
    // compares a whole entry.
    EXPECT_EQ(statistics.at("by_code")[0], (nlohmann::json{{"code", "DC001"}, {"name", "unused-function"}, {"count", 2}}));
    EXPECT_EQ(statistics.at("by_code")[3].at("code"), "DC004");
    // Folder names carry no trailing slash here, unlike the "app/" of the text form.
    EXPECT_EQ(statistics.at("by_folder"),
              nlohmann::json::parse(R"([{"folder": "app", "count": 3}, {"folder": "tools", "count": 2},
                                        {"folder": ".", "count": 1}])"));
}

TEST(StatisticsReport, NoFindingsIsTheTotalAlone) {
    Report report;
    report.stats.files = 3;
    report.stats.definitions = 7;
    EXPECT_EQ(capture(report, OutputFormat::Text), "0 dead definition(s) in 0 file(s) (3 files, 7 definitions scanned).\n");
    const nlohmann::json document = nlohmann::json::parse(capture(report, OutputFormat::Json));
    // The key must exist and hold an empty array: at() throws on a missing key, and null would not
    // compare equal.
    EXPECT_EQ(document.at("statistics").at("by_code"), nlohmann::json::array());
    EXPECT_EQ(document.at("statistics").at("total"), 0);
}

}  // namespace
}  // namespace vestigo
