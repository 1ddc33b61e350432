// The spooler and PDF targets, served by the printout module. The module is looked for only
// in the program's own installation (beside its folder, found through /proc/self/exe), never
// in the current folder or a search path: the current folder is a race folder of user data.
#include <dlfcn.h>
#include <unistd.h>

#include "loadermessage.h"
#include "platform/runtime.h"
#include "printoutmodule.h"

namespace plat {
namespace {

// The module's path, or empty when the program's own path cannot be read.
std::string modulePath() {
  std::string path = programPath();
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1) + ZV_PRINTOUT_MODULE_DIR + "/" + kPrintoutModuleFile;
}

// The module's entry once it is loaded; until then every call tries again (a package may
// have been installed meanwhile) and says why it failed. The module stays loaded for the
// program's life, since it registers its own clean-up at exit.
PrintoutEntry printoutEntry(std::string& message) {
  static PrintoutEntry entry = nullptr;
  if (entry != nullptr) return entry;
  std::string path = modulePath();
  void* module = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = path.empty() ? nullptr : dlerror();
    message = moduleLoadMessage(!path.empty() && access(path.c_str(), F_OK) == 0,
                                why != nullptr ? why : "");
    return nullptr;
  }
  entry = reinterpret_cast<PrintoutEntry>(dlsym(module, kPrintoutEntryName));
  if (entry == nullptr) {
    message = "Druckmodul zvprintout.so passt nicht zum Programm";
    dlclose(module);
  }
  return entry;
}

// Stands for the module's backend until the first probe loads it.
class ModulePrinter : public PrinterBackend {
 public:
  explicit ModulePrinter(std::string target) : target_(std::move(target)) {}

  bool send(std::string_view bytes, bool probing) override {
    if (!loaded_) {
      if (!probing) return false;
      reason_.clear();
      PrintoutEntry entry = printoutEntry(reason_);
      if (entry == nullptr) return false;
      loaded_.reset(entry(target_.c_str()));
      if (!loaded_) loaded_ = makeAbsentPrinter();
      loaded_->setPrintoutName(printoutName_);
    }
    return loaded_->send(bytes, probing);
  }

  bool finish(std::string_view printout, std::string& message) override {
    if (loaded_) return loaded_->finish(printout, message);
    message = reason_.empty() ? "kein Drucker" : reason_;
    return false;
  }

  std::string unavailableReason() const override {
    return loaded_ ? loaded_->unavailableReason() : reason_;
  }

  void setPrintoutName(std::string_view name) override {
    printoutName_ = name;
    if (loaded_) loaded_->setPrintoutName(name);
  }

 private:
  std::string target_;
  std::unique_ptr<PrinterBackend> loaded_;
  std::string reason_;  // why the module could not be loaded at the last probe
  std::string printoutName_;
};

}  // namespace

std::unique_ptr<PrinterBackend> makeModulePrinter(std::string_view target) {
  return std::make_unique<ModulePrinter>(std::string(target));
}

}  // namespace plat
