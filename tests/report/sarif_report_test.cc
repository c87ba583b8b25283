/*
 * Compares whole SARIF logs as text, once without findings and once with one, and then tests the
 * URI encoding of paths by itself. Both logs go through capture_report and share TOOL_BLOCK, so a
 * change to a rule's text or to the driver is made in one place. Object keys stand in byte order
 * throughout, which is why $schema opens the log and version closes it.
 */
#include <gtest/gtest.h>

#include "report/sarif_uri.h"
#include "report_fixtures.h"

namespace vestigo {
namespace {

using testing::capture_report;
using testing::make_finding;

// The driver block is the same in every log: the four dead-code rules, no entry-point rules.
const std::string TOOL_BLOCK =
    "      \"tool\": {\n"
    "        \"driver\": {\n"
    "          \"informationUri\": \"" VESTIGO_INFORMATION_URI "\",\n"
    "          \"name\": \"vestigo\",\n"
    "          \"rules\": [\n"
    "            {\n"
    "              \"helpUri\": \"" VESTIGO_HELP_URI "\",\n"
    "              \"id\": \"DC001\",\n"
    "              \"name\": \"unused-function\",\n"
    "              \"shortDescription\": {\n"
    "                \"text\": \"Function is never referenced in the analysis root.\"\n"
    "              }\n"
    "            },\n"
    "            {\n"
    "              \"helpUri\": \"" VESTIGO_HELP_URI "\",\n"
    "              \"id\": \"DC002\",\n"
    "              \"name\": \"unused-class\",\n"
    "              \"shortDescription\": {\n"
    "                \"text\": \"Class is never referenced in the analysis root.\"\n"
    "              }\n"
    "            },\n"
    "            {\n"
    "              \"helpUri\": \"" VESTIGO_HELP_URI "\",\n"
    "              \"id\": \"DC003\",\n"
    "              \"name\": \"unused-method\",\n"
    "              \"shortDescription\": {\n"
    "                \"text\": \"Method is never referenced in the analysis root.\"\n"
    "              }\n"
    "            },\n"
    "            {\n"
    "              \"helpUri\": \"" VESTIGO_HELP_URI "\",\n"
    "              \"id\": \"DC004\",\n"
    "              \"name\": \"unused-variable\",\n"
    "              \"shortDescription\": {\n"
    "                \"text\": \"Module-level variable is never referenced in the analysis root.\"\n"
    "              }\n"
    "            }\n"
    "          ]\n"
    "        }\n"
    "      }\n";

// The rules describe what the tool can report and not what it found, so they are listed even when
// results is empty.
TEST(SarifReport, NoFindingsStillListsTheFourRules) {
    Report report;
    // One parse error among two files, yet the expected log has no trace of it: these statistics
    // are not part of the SARIF output.
    report.stats = {2, 0, 0, 1};
    auto [status, text] = capture_report(report, OutputFormat::Sarif);
    ASSERT_TRUE(status.ok());
    // TOOL_BLOCK is a std::string, so it is joined with + while the literals next to each other
    // merge by themselves. It ends without a comma because tool is the last key of the run.
    EXPECT_EQ(text,
              "{\n"
              "  \"$schema\": \"" VESTIGO_SARIF_SCHEMA_URI "\",\n"
              "  \"runs\": [\n"
              "    {\n"
              "      \"results\": [],\n" +
                  TOOL_BLOCK +
                  "    }\n"
                  "  ],\n"
                  "  \"version\": \"2.1.0\"\n"
                  "}\n");
}

TEST(SarifReport, OneResultPerFindingWithOneBasedRegion) {
    Report report;
    report.findings.push_back(make_finding(DefinitionKind::Function, "x", "pkg.mod.x", "pkg/mod.py",
                                           {{0, 0}, {2, 7}}, 90));
    report.stats = {1, 1, 1, 0};
    auto [status, text] = capture_report(report, OutputFormat::Sarif);
    ASSERT_TRUE(status.ok());
    // The code appears three times: as ruleId, which ties the result to its entry in the rules, in
    // front of the message text, and among the properties. The properties also carry what the rest
    // of the result does not hold: confidence, id, kind and qualname.
    EXPECT_EQ(text,
              "{\n"
              "  \"$schema\": \"" VESTIGO_SARIF_SCHEMA_URI "\",\n"
              "  \"runs\": [\n"
              "    {\n"
              "      \"results\": [\n"
              "        {\n"
              "          \"level\": \"warning\",\n"
              "          \"locations\": [\n"
              "            {\n"
              "              \"physicalLocation\": {\n"
              "                \"artifactLocation\": {\n"
              "                  \"uri\": \"pkg/mod.py\"\n"
              "                },\n"
              "                \"region\": {\n"
              "                  \"endColumn\": 8,\n"
              "                  \"endLine\": 3,\n"
              "                  \"startColumn\": 1,\n"
              "                  \"startLine\": 1\n"
              "                }\n"
              "              }\n"
              "            }\n"
              "          ],\n"
              "          \"message\": {\n"
              "            \"text\": \"DC001: Function 'x' is never referenced in the workspace\"\n"
              "          },\n"
              "          \"properties\": {\n"
              "            \"code\": \"DC001\",\n"
              "            \"confidence\": 90,\n"
              "            \"id\": \"" + finding_id("pkg/mod.py", DefinitionKind::Function, "pkg.mod.x", 7, 42) + "\",\n"
              "            \"kind\": \"function\",\n"
              "            \"qualname\": \"pkg.mod.x\"\n"
              "          },\n"
              "          \"ruleId\": \"DC001\"\n"
              "        }\n"
              "      ],\n" +
                  TOOL_BLOCK +
                  "    }\n"
                  "  ],\n"
                  "  \"version\": \"2.1.0\"\n"
                  "}\n");
}

TEST(SarifUri, EncodesOnlyWhatAUriReferenceCannotHold) {
    struct Case {
        const char* path;
        const char* uri;
    };
    // Characters that would change how the reference is read are encoded: # would start a
    // fragment, ? a query, % an escape, and the colon in c:/x.py would make c a scheme. Slashes
    // stay, as they separate the path's segments. Anything else outside the allowed set is written
    // byte by byte with upper-case hex digits, so the two bytes of é become %C3%A9.
    const Case cases[] = {
        {"pkg/sub_dir/mod-2.py", "pkg/sub_dir/mod-2.py"},
        {"a/b~c/d.e!$&'()*+,;=@.py", "a/b~c/d.e!$&'()*+,;=@.py"},
        {"my dir/x.py", "my%20dir/x.py"},
        {"100%/a#b?c.py", "100%25/a%23b%3Fc.py"},
        {"c:/x.py", "c%3A/x.py"},
        {"t\tab\"q\\.py", "t%09ab%22q%5C.py"},
        {"caf\xC3\xA9.py", "caf%C3%A9.py"},
        {"[x]{y}<z>|^`.py", "%5Bx%5D%7By%7D%3Cz%3E%7C%5E%60.py"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(path_to_uri_reference(c.path), c.uri);
    }
}

}  // namespace
}  // namespace vestigo
