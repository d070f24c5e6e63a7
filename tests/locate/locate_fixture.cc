#include "locate_fixture.h"

#include "platform/alias.h"
#include "platform/file_manager.h"

namespace vantrel::test {

std::string LocateTest::Dir() const { return StringByResolvingSymlinksInPath(temp_.path()) + "/scripts"; }

void LocateTest::MakeBundle(const BundleSetup& setup) {
  InfoPlistOptions options;
  options.title = kServiceTitle;
  options.port_name = kScriptName;
  options.reference_type = setup.reference_type;
  options.original_script_path = setup.recorded_path;
  options.extra_top_level = setup.extra_top_level;
  WriteFile(InfoPlistPath(), InfoPlistXml(options));
  // The copy inside the bundle: never a candidate once an alias is loaded.
  WriteFile(ResourcesPath() + "/" + kScriptName, "#!/bin/sh\necho bundle copy\n", 0755);
  MakeDirs(Dir());
  if (setup.alias_target) SaveAliasReference(*setup.alias_target);
  Restart();
}

void LocateTest::Restart() {
  resolver_.reset();
  prompt_.reset();
  selected_script_.reset();
  bundle_ = std::make_unique<Bundle>(BundlePath());
  prompt_ = std::make_unique<ChoicePrompt>(*bundle_, notifications_, selected_script_);
  resolver_ = std::make_unique<ScriptResolver>(*bundle_, alert_, *prompt_);
}

void LocateTest::SaveAliasReference(const std::string& target) {
  const auto alias = MakeAlias(FileURL::fileURLWithPath(target));
  ASSERT_TRUE(alias) << "no alias can be made for " << target;
  ASSERT_TRUE(SaveAlias(*alias, AliasReferencePath()).ok());
  ASSERT_EQ(AliasReferenceTarget(), target);
}

std::optional<std::string> LocateTest::AliasReferenceTarget() const {
  const auto alias = LoadAlias(AliasReferencePath());
  return alias ? ResolveAlias(*alias) : std::nullopt;
}

std::string LocateTest::RecordedPathByPlistlib(const std::string& path) const {
  return Python(
      "import plistlib, sys\n"
      "with open(sys.argv[1], 'rb') as f: info = plistlib.load(f)\n"
      "sys.stdout.write(info.get('ServiceSkeletonOriginalScriptPath', '<none>'))\n",
      {path});
}

bool LocateTest::SameButRecordedPathByPlistlib(const std::string& before, const std::string& after) const {
  return Python(
             "import plistlib, sys\n"
             "def load(path):\n"
             "    with open(path, 'rb') as f: info = plistlib.load(f)\n"
             "    info.pop('ServiceSkeletonOriginalScriptPath', None)\n"
             "    return info\n"
             "sys.stdout.write('same' if load(sys.argv[1]) == load(sys.argv[2]) else 'different')\n",
             {before, after}) == "same";
}

}  // namespace vantrel::test
