/*
 * Runs the tolvane-render binary as a shell command through testing::run and checks its exit
 * status, its printed output and the PDF it writes. Status 0 means success, 1 means unreadable or
 * rejected input, and 2 means a usage error.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <unistd.h>

#include "testing/pdf_tools.h"

namespace tolvane::engine {
namespace {

const std::string kTool = TOLVANE_RENDER;

TEST(RenderCli, WritesThePdfAndPrintsItsDefaultName) {
  // The process id keeps concurrent test runs from writing to the same file.
  std::string out = "/tmp/engine-cli-test-" + std::to_string(::getpid()) + ".pdf";
  int status = -1;
  // Even with --out, stdout carries the document's default file name, not the path written.
  std::string printed = testing::run(kTool + " --out " + out + " " + ENGINE_TESTDATA + "/avoir.json", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(printed, "Avoir_AV-2025-0003.pdf\n");
  std::string info = testing::run("pdfinfo " + out);
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
  std::remove(out.c_str());
}

TEST(RenderCli, RefusesUnreadableInput) {
  int status = 0;
  testing::run(kTool + " /nonexistent.json 2>/dev/null", &status);
  EXPECT_EQ(status, 1);
  // The file is valid JSON, but its "type" is neither devis nor facture, so the render fails and
  // the tool exits 1.
  testing::run("echo '{\"type\":\"bon\"}' > /tmp/engine-cli-bad.json; " + kTool +
                   " --out /dev/null /tmp/engine-cli-bad.json 2>/dev/null",
               &status);
  EXPECT_EQ(status, 1);
  std::remove("/tmp/engine-cli-bad.json");
  // Without an input file the tool prints its usage and exits 2.
  testing::run(kTool + " 2>/dev/null", &status);
  EXPECT_EQ(status, 2);
}

}  // namespace
}  // namespace tolvane::engine
