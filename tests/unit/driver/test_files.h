// Scratch files for the tests: each test gets a fresh directory, removed at
// the end.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

struct scratch_dir {
  std::string path;
  scratch_dir() {
    // mkdtemp overwrites the X's in place, so the template has to be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/virla-driver-test-XXXXXX";
    const char* p = mkdtemp(tmpl);
    EXPECT_NE(p, nullptr);
    path = p ? p : "/tmp";
  }
  ~scratch_dir() {
    std::string cmd = "rm -rf '" + path + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path.c_str());
  }
  // Opening with "wb" truncates, so a loop may write the same name again with new contents. The
  // full path is returned even when the open failed.
  std::string file(const std::string& name, const std::string& contents) const {
    std::string full = path + "/" + name;
    std::FILE* f = std::fopen(full.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
      std::fwrite(contents.data(), 1, contents.size(), f);
      std::fclose(f);
    }
    return full;
  }
  static std::string read(const std::string& name) {
    std::string s;
    std::FILE* f = std::fopen(name.c_str(), "rb");
    // A marker text makes a comparison fail readably where an empty string could pass for an empty
    // file.
    if (!f) return "<missing>";
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
  }
};
