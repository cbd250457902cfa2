#include "tests/differential/Mutants.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "tests/image/SectionAtZero.h"

namespace Differential {

using TestSupport::BuildImage;
using TestSupport::BuiltImage;
using TestSupport::ImageFormat;
using TestSupport::ImagePlan;
using TestSupport::LanguageResource;

const std::vector<std::string> Locales = {
    "en_US.UTF-8",
    "C",
    "en_GB.UTF-8",
    "de_DE.UTF-8",
    "de_AT.UTF-8",
    "de_CH.UTF-8",
    "sl_SI.UTF-8",
    "fr_FR.UTF-8",
    "fr_CA.UTF-8",
    "ja_JP.UTF-8",
    "pt_BR.UTF-8",
    // Known to Wine by name only (a custom UI language, the parent's, US English for the
    // system): each of glibc's such locales whose language Wine knows, and two whose it does not.
    "de_BE.UTF-8",
    "de_IT.UTF-8",
    "en_AG.UTF-8",
    "ca_AD.UTF-8",
    "ks_IN.UTF-8",
    "ar_SD.UTF-8",
    "ar_SS.UTF-8",
    "bo_IN.UTF-8",
    "ca_FR.UTF-8",
    "ca_IT.UTF-8",
    "el_CY.UTF-8",
    "en_BW.UTF-8",
    "en_DK.UTF-8",
    "en_IL.UTF-8",
    "en_NG.UTF-8",
    "en_SC.UTF-8",
    "en_ZM.UTF-8",
    "nl_AW.UTF-8",
    "om_KE.UTF-8",
    "ru_UA.UTF-8",
    "so_DJ.UTF-8",
    "so_ET.UTF-8",
    "so_KE.UTF-8",
    "sq_MK.UTF-8",
    "sw_TZ.UTF-8",
    "tr_CY.UTF-8",
    "ast_ES.UTF-8",
    "gv_GB.UTF-8",
};

namespace {

// The real DLLs: small ones with a version resource, from both of Wine's PE folders.
constexpr const char* WineDlls[] = {"lz32.dll", "normaliz.dll", "icmp.dll", "sfc.dll", "stdole32.tlb"};

// Of a real DLL, one cut in this many lengths outside the parts the reader reads.
constexpr std::size_t TruncationStride = 61;

LanguageResource Language(std::uint16_t id) {
  LanguageResource resource;
  resource.language = id;
  // The version read says which language was taken.
  resource.version.fileVersion = {id, 1, 2, 3};
  return resource;
}

Base FromPlan(std::string name, const ImagePlan& plan) {
  Bytes bytes = BuildImage(plan).bytes;
  FieldMap map = MapFields(bytes);
  return Base{std::move(name), std::move(bytes), std::move(map), false};
}

Base Choice(std::string name, Bytes bytes) {
  FieldMap map = MapFields(bytes);
  return Base{std::move(name), std::move(bytes), std::move(map), true};
}

std::string Hex(std::uint64_t value) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), Digits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return "0x" + text;
}

// The directory entries of one level, swapped into the order given (indices into the sorted
// order): the builder always writes them sorted.
void Reorder(Bytes& bytes, std::size_t firstEntry, const std::vector<std::size_t>& order) {
  const Bytes sorted(bytes.begin() + static_cast<std::ptrdiff_t>(firstEntry),
                     bytes.begin() + static_cast<std::ptrdiff_t>(firstEntry + 8 * order.size()));
  for (std::size_t i = 0; i < order.size(); ++i) {
    std::copy_n(sorted.begin() + static_cast<std::ptrdiff_t>(8 * order[i]), 8,
                bytes.begin() + static_cast<std::ptrdiff_t>(firstEntry + 8 * i));
  }
}

std::string OrderName(const std::vector<std::uint16_t>& ids) {
  std::string name;
  for (std::uint16_t id : ids) name += (name.empty() ? "" : ",") + Hex(id);
  return name;
}

// The image with the entries of one directory (at its layout field) in every order but the
// sorted one: the IDs others and the one asked for.
void AddUnsorted(std::vector<Base>& bases, const std::string& name, const BuiltImage& built,
                 std::vector<std::uint16_t> ids, std::uint16_t asked,
                 std::size_t TestSupport::ImageLayout::*directory) {
  ids.push_back(asked);
  std::sort(ids.begin(), ids.end());
  std::vector<std::size_t> order(ids.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  while (std::next_permutation(order.begin(), order.end())) {
    Bytes bytes = built.bytes;
    Reorder(bytes, built.layout.*directory + 16, order);
    std::vector<std::uint16_t> listed;
    for (std::size_t i : order) listed.push_back(ids[i]);
    bases.push_back(Choice(name + "[" + OrderName(listed) + "]", std::move(bytes)));
  }
}

void AddChoices(std::vector<Base>& bases) {
  // Languages: each set in every order it can be listed in; sorted is the well-formed one.
  const std::vector<std::vector<std::uint16_t>> languageSets = {
      {0x0407, 0x0807, 0x0C07}, {0x0807, 0x0C07},         {0x0409, 0x0809},         {0x0809, 0x0C09},
      {0x0000, 0x0409},         {0x0000, 0x0407},         {0x0405, 0x0407, 0x040C}, {0x0409, 0x0424},
      {0x0400, 0x0407},         {0x0800, 0x040C},         {0x0007, 0x0409},         {0x0009, 0x0407},
      {0x0407, 0x0409, 0x0424}, {0x040C, 0x0C0C, 0x0409}, {0x0411, 0x0416},         {0x007F, 0x0407},
      {0x0005, 0x0009},         {0x0005, 0x0400},         {0x0005, 0x0800},         {0x0005, 0x007F},
      {0x0005, 0x0809},         {0x0400, 0x0409},         {0x0009, 0x0409},         {0x0007, 0x0C07},
      {0x0007, 0x0409, 0x0C07}, {0x0005, 0x0424},         {0x0005, 0x0024},         {0x0003, 0x0409},
      {0x0001, 0x0003},         {0x0409, 0x0460},         {0x0001, 0x0060},         {0x0005, 0x0C00},
  };
  for (const auto& set : languageSets) {
    std::vector<std::uint16_t> order = set;
    std::sort(order.begin(), order.end());
    do {
      for (ImageFormat format : {ImageFormat::Pe32, ImageFormat::Pe32Plus}) {
        if (format == ImageFormat::Pe32Plus && !std::is_sorted(order.begin(), order.end())) continue;
        ImagePlan plan;
        plan.format = format;
        plan.languages.clear();
        for (std::uint16_t id : order) plan.languages.push_back(Language(id));
        bases.push_back(
            Choice(TestSupport::FormatName(format) + "-languages[" + OrderName(order) + "]", BuildImage(plan).bytes));
      }
    } while (std::next_permutation(order.begin(), order.end()));
  }

  // Types and names in every order: the binary searches of a directory probe its entries in a
  // particular order, which an unsorted one shows.
  for (const std::vector<std::uint16_t>& others : std::vector<std::vector<std::uint16_t>>{{24}, {3}, {3, 24}, {1, 2}}) {
    ImagePlan plan;
    plan.otherTypes = others;
    AddUnsorted(bases, "pe32-types", BuildImage(plan), others, 16, &TestSupport::ImageLayout::resourceRoot);
  }
  for (const std::vector<std::uint16_t>& others : std::vector<std::vector<std::uint16_t>>{{2}, {2, 3}, {0}}) {
    ImagePlan plan;
    plan.otherNameIds = others;
    AddUnsorted(bases, "pe32-names", BuildImage(plan), others, 1, &TestSupport::ImageLayout::nameDirectory);
  }
}

// Values of a field worth trying: the boundaries of its width, the intact value's neighbours
// and flipped bits, and the points that the walk found for it, each ± 1.
std::vector<std::uint64_t> FieldValues(const Field& field, std::span<const std::uint8_t> bytes) {
  const int bits = 8 * field.width;
  const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
  const std::uint64_t high = std::uint64_t{1} << (bits - 1);
  std::uint64_t intact = 0;
  for (int i = field.width - 1; i >= 0; --i) intact = intact << 8 | bytes[field.offset + static_cast<std::size_t>(i)];
  std::set<std::uint64_t> values = {0,          1,          mask,       mask - 1,      high,         high - 1,
                                    intact - 1, intact + 1, intact ^ 1, intact ^ 0x80, intact ^ high};
  if (field.width == 4) values.insert({intact ^ 0x10000, intact | 0xFFFF0000});
  for (std::uint64_t point : field.points) values.insert({point - 1, point, point + 1});
  std::vector<std::uint64_t> out;
  for (std::uint64_t value : values) {
    value &= mask;
    if (value != intact && std::find(out.begin(), out.end(), value) == out.end()) out.push_back(value);
  }
  return out;
}

const Field* FieldAt(const FieldMap& map, std::size_t offset) {
  for (const Field& field : map.fields) {
    if (offset >= field.offset && offset < field.offset + static_cast<std::size_t>(field.width)) return &field;
  }
  return nullptr;
}

bool InRegions(const FieldMap& map, std::size_t offset) {
  return std::any_of(map.regions.begin(), map.regions.end(),
                     [offset](const Region& r) { return offset >= r.begin && offset < r.end; });
}

// A number in [0, bound) from the generator, the same on every standard library.
std::uint64_t Below(std::mt19937_64& random, std::uint64_t bound) { return bound == 0 ? 0 : random() % bound; }

void Put(Bytes& bytes, std::size_t offset, int width, std::uint64_t value) {
  for (int i = 0; i < width && offset + static_cast<std::size_t>(i) < bytes.size(); ++i) {
    bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

Mutant RandomMutant(const Base& base, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  Mutant mutant{base.bytes, "", ""};
  std::size_t total = 0;
  for (const Region& r : base.map.regions) total += r.end - r.begin;
  const std::uint64_t changes = 1 + Below(random, 3);
  for (std::uint64_t c = 0; c < changes; ++c) {
    std::uint64_t pick = Below(random, total);
    std::size_t offset = 0;
    for (const Region& r : base.map.regions) {
      if (pick < r.end - r.begin) {
        offset = r.begin + static_cast<std::size_t>(pick);
        break;
      }
      pick -= r.end - r.begin;
    }
    std::string what;
    switch (Below(random, 4)) {
      case 0: {
        const auto value = static_cast<std::uint8_t>(random());
        mutant.bytes[offset] = value;
        what = "byte at " + Hex(offset) + " = " + Hex(value);
        break;
      }
      case 1: {
        const auto bit = static_cast<std::uint8_t>(1u << Below(random, 8));
        mutant.bytes[offset] ^= bit;
        what = "byte at " + Hex(offset) + " ^= " + Hex(bit);
        break;
      }
      case 2: {
        const auto value = static_cast<std::uint16_t>(random());
        Put(mutant.bytes, offset, 2, value);
        what = "word at " + Hex(offset) + " = " + Hex(value);
        break;
      }
      default: {
        const std::uint64_t low = mutant.bytes[offset];
        const std::uint64_t high = offset + 1 < mutant.bytes.size() ? mutant.bytes[offset + 1] : 0;
        const std::uint64_t word = low | high << 8;
        const std::uint64_t value = (word + (Below(random, 2) == 0 ? 1 : 0xFFFF)) & 0xFFFF;
        Put(mutant.bytes, offset, 2, value);
        what = "word at " + Hex(offset) + " = " + Hex(value);
        break;
      }
    }
    if (c == 0) {
      const Field* field = FieldAt(base.map, offset);
      mutant.group = "random: " + (field != nullptr ? field->name : std::string("other parsed bytes"));
    }
    mutant.change += (c == 0 ? "" : "; ") + what;
  }
  return mutant;
}

}  // namespace

std::vector<Base> MakeBases(const std::vector<std::string>& wineDllFolders) {
  std::vector<Base> bases;
  const auto plan = [](ImageFormat format) {
    ImagePlan p;
    p.format = format;
    p.languages.front().version.fileVersion = {2, 40, 4512, 1};
    p.languages.front().version.stringFileInfo = true;
    if (format != ImageFormat::Ne) p.otherTypes = {3, 24};
    return p;
  };
  bases.push_back(FromPlan("pe32", plan(ImageFormat::Pe32)));
  bases.push_back(FromPlan("pe32plus", plan(ImageFormat::Pe32Plus)));
  {
    ImagePlan p = plan(ImageFormat::Pe32);
    p.languages = {Language(0x0407), Language(0x0409), Language(0x0424)};
    p.otherNameIds = {2};
    bases.push_back(FromPlan("pe32-three-languages", p));
  }
  {
    ImagePlan p = plan(ImageFormat::Pe32);
    p.languages.front().version.rootValueLength = 20;
    bases.push_back(FromPlan("pe32-short-root", p));
  }
  {
    ImagePlan p = plan(ImageFormat::Pe32Plus);
    p.languages.front().version.rootValueLength = 256;
    bases.push_back(FromPlan("pe32plus-long-root", p));
  }
  {
    ImagePlan p = plan(ImageFormat::Pe32);
    p.blockMisalignment = 3;
    p.sectionName = ".data";
    p.codeSectionFirst = false;
    bases.push_back(FromPlan("pe32-misaligned-data-section", p));
  }
  // A section at RVA 0, over the headers: each way the loader and the system's reader tell it
  // apart, as it is (changed further, each meets rules of other fields).
  for (ImageTest::SectionAtZeroFile& file : ImageTest::SectionAtZeroFiles()) {
    FieldMap map = MapFields(file.bytes);
    bases.push_back(Base{"pe32-" + file.name, std::move(file.bytes), std::move(map), false, true});
  }
  for (std::uint16_t shift : {std::uint16_t{4}, std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{9}}) {
    ImagePlan p = plan(ImageFormat::Ne);
    p.neAlignmentShift = shift;
    if (shift == 1) p.languages.front().version.rootValueLength = 256;
    if (shift == 0) p.languages.front().version.stringFileInfo = false;
    bases.push_back(FromPlan("ne-shift" + std::to_string(shift) + (shift == 1 ? "-long-root" : ""), p));
  }

  for (const std::string& folder : wineDllFolders) {
    const std::string bits = folder.find("x86_64") != std::string::npos ? "64" : "32";
    for (const char* name : WineDlls) {
      std::ifstream in(std::filesystem::path(folder) / name, std::ios::binary);
      if (!in) continue;
      Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      FieldMap map = MapFields(bytes);
      if (map.fields.empty()) continue;
      bases.push_back(Base{"wine" + bits + "-" + name, std::move(bytes), std::move(map), false});
    }
  }
  AddChoices(bases);
  return bases;
}

std::vector<Recipe> MakeRecipes(const std::vector<Base>& bases, std::size_t count, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<Recipe> choices;  // every choice under every locale
  std::vector<Recipe> fixed;    // always taken whole: the intact bases and the choices kept
  std::vector<Recipe> damage;   // field values and truncations
  std::vector<std::uint32_t> damageBases;
  for (std::uint32_t b = 0; b < bases.size(); ++b) {
    const Base& base = bases[b];
    if (base.choice) {
      for (std::uint8_t locale = 0; locale < Locales.size(); ++locale) {
        choices.push_back({b, MutationKind::Choice, 0, 0, locale});
      }
      continue;
    }
    fixed.push_back({b, MutationKind::Intact, 0, 0, 0});
    if (base.intactOnly) continue;
    damageBases.push_back(b);
    for (std::uint32_t f = 0; f < base.map.fields.size(); ++f) {
      for (std::uint64_t value : FieldValues(base.map.fields[f], base.bytes)) {
        damage.push_back({b, MutationKind::Field, f, value, 0});
      }
    }
    // Every length of the builder's small images; of a real DLL, every length that cuts
    // something the reader parses and a stride of the rest.
    const bool real = base.name.rfind("wine", 0) == 0;
    for (std::uint32_t length = 0; length < base.bytes.size(); ++length) {
      if (real && !InRegions(base.map, length) && length % TruncationStride != 0) continue;
      damage.push_back({b, MutationKind::Truncation, length, 0, 0});
    }
  }

  // A run shorter than all of them reads each choice under the first locale and one other.
  if (count < choices.size() + fixed.size() + damage.size()) {
    std::vector<Recipe> kept;
    for (std::size_t i = 0; i < choices.size(); i += Locales.size()) {
      kept.push_back(choices[i]);
      kept.push_back(choices[i + 1 + Below(random, Locales.size() - 1)]);
    }
    choices = std::move(kept);
  }
  fixed.insert(fixed.end(), choices.begin(), choices.end());
  const std::size_t wanted = count > fixed.size() ? count - fixed.size() : 0;
  const std::size_t randomCount = std::max(wanted / 5, wanted > damage.size() ? wanted - damage.size() : 0);
  if (damage.size() > wanted - randomCount) {
    // A seeded sample, kept in its order.
    std::vector<std::size_t> index(damage.size());
    for (std::size_t i = 0; i < index.size(); ++i) index[i] = i;
    for (std::size_t i = index.size() - 1; i > 0; --i) std::swap(index[i], index[Below(random, i + 1)]);
    index.resize(wanted - randomCount);
    std::sort(index.begin(), index.end());
    std::vector<Recipe> sample;
    for (std::size_t i : index) sample.push_back(damage[i]);
    damage = std::move(sample);
  }
  std::vector<Recipe> recipes = std::move(fixed);
  recipes.insert(recipes.end(), damage.begin(), damage.end());
  for (std::size_t i = 0; i < randomCount && !damageBases.empty(); ++i) {
    recipes.push_back({damageBases[Below(random, damageBases.size())], MutationKind::Random, 0, random(), 0});
  }
  return recipes;
}

Mutant Materialize(const std::vector<Base>& bases, const Recipe& recipe) {
  const Base& base = bases.at(recipe.base);
  switch (recipe.kind) {
    case MutationKind::Intact: return {base.bytes, "intact", "none"};
    case MutationKind::Choice:
      return {base.bytes, "choice: " + base.name.substr(0, base.name.find('[')),
              "read under " + Locales.at(recipe.locale)};
    case MutationKind::Field: {
      const Field& field = base.map.fields.at(recipe.field);
      Mutant mutant{base.bytes, field.name, Hex(field.offset) + " = " + Hex(recipe.value)};
      Put(mutant.bytes, field.offset, field.width, recipe.value);
      return mutant;
    }
    case MutationKind::Truncation: {
      const Field* field = FieldAt(base.map, recipe.field);
      Mutant mutant{Bytes(base.bytes.begin(), base.bytes.begin() + recipe.field),
                    "truncated in " + (field != nullptr ? field->name : std::string("other bytes")),
                    "first " + std::to_string(recipe.field) + " bytes"};
      return mutant;
    }
    case MutationKind::Random: return RandomMutant(base, recipe.value);
  }
  return {};
}

}  // namespace Differential
