// A service bundle in a temp folder with the resolver and the choice prompt
// on it, the two dialogs faked, and the bundle's records read back the way other programs read them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "fake_dialogs.h"
#include "locate/choice_prompt.h"
#include "locate/script_resolver.h"
#include "platform/bundle.h"
#include "support/test_support.h"

namespace vantrel::test {

inline constexpr char kScriptName[] = "script.sh";
inline constexpr char kServiceTitle[] = "Shout <Loud> & Clear";
inline constexpr char kNonEmptyScript[] = "#!/bin/sh\ntr a-z A-Z\n";

struct BundleSetup {
  std::optional<std::string> reference_type = "ref";
  std::optional<std::string> recorded_path = {};
  // The file the alias reference file is made for; none written when nullopt.
  std::optional<std::string> alias_target = {};
  std::string extra_top_level = {};  // raw XML for more keys of the property list
};

class LocateTest : public ::testing::Test {
 protected:
  // The folder the scripts live in, links resolved, as the resolver names it.
  std::string Dir() const;

  // Lays out the bundle (its own copy of the script included), then starts
  // "a process" on it: the property list is loaded now.
  void MakeBundle(const BundleSetup& setup);
  // A new process on the same bundle: the property list is loaded afresh.
  void Restart();

  std::optional<FileURL> Resolve() { return resolver_->URLToCorrectScript(kScriptName); }

  // Saves an alias reference file for `target` into the bundle.
  void SaveAliasReference(const std::string& target);
  // Where the bundle's alias reference file leads now; nullopt for none.
  std::optional<std::string> AliasReferenceTarget() const;

  std::string BundlePath() const { return temp_ / "Shout.service"; }
  std::string InfoPlistPath() const { return BundlePath() + "/Contents/Info.plist"; }
  std::string ResourcesPath() const { return BundlePath() + "/Contents/Resources"; }
  std::string AliasReferencePath() const { return ResourcesPath() + "/Alias Reference"; }

  // Python's plistlib reading `path`: the recorded script path, or "<none>".
  std::string RecordedPathByPlistlib(const std::string& path) const;
  // Whether Python's plistlib finds the two files equal but for the recorded
  // script path.
  bool SameButRecordedPathByPlistlib(const std::string& before, const std::string& after) const;

  TempDir temp_;
  FakeAlert alert_;
  FakeNotificationCenter notifications_;
  std::unique_ptr<Bundle> bundle_;
  // The choice the prompt records, as the service process keeps it.
  std::optional<FileURL> selected_script_;
  std::unique_ptr<ChoicePrompt> prompt_;
  std::unique_ptr<ScriptResolver> resolver_;
};

}  // namespace vantrel::test
