#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace zilvar {

// Where written bytes go: a file, standard output, memory.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // False once anything failed; what failed is then in failure().
    virtual bool put(const void* data, std::size_t size) = 0;
    virtual const std::string& failure() const = 0;
};

// A file the program reads, named for messages: {"plug-in library", "/usr/lib/vst/X.so"}.
struct InputFile {
    const char* role;
    std::string path;
};

// Whether an output may be written at all: false, with the message in error, when it is the same
// file as one of the inputs, under whatever name (symbolic and hard links included; empty input
// paths are skipped), or when it is standard output and that is a terminal. `option` names the
// output in the message ("--out").
bool outputAllowed(const std::string& option, const std::string& path,
                   const std::vector<InputFile>& inputs, std::string& error);

// An output that appears whole or not at all. A regular file (or a name not yet taken) is written
// to a new temporary file in the same folder and renamed over its destination only by commit();
// until then an existing file stays as it was, and a run that fails, returns early or is ended by
// a signal removes the temporary file again. A symbolic link keeps being a link: what it points
// to is replaced. A FIFO or a device is written into directly.
//
// "-" is standard output, kept for the file alone from create() on: the program's own standard
// output is pointed at standard error, so that nothing else printed there (a plug-in's chatter
// included) lands inside the file.
class OutputFile : public ByteSink {
  public:
    // Null with the message in error when the file cannot be created.
    static std::unique_ptr<OutputFile> create(const std::string& path, std::string& error);
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool put(const void* data, std::size_t size) override;
    const std::string& failure() const override { return failure_; }

    // Makes the file what its path names: the data on disk, then the rename. False with the
    // message in error when anything on the way failed; the destination is then untouched.
    bool commit(std::string& error);

    bool toStandardOutput() const { return toStandardOutput_; }
    // The path as given, or "standard output".
    const std::string& name() const { return name_; }

  private:
    OutputFile() = default;
    void fail(const char* what, int errorNumber);

    int fd_ = -1;
    bool toStandardOutput_ = false;
    std::string name_;
    std::string destination_;  // where the rename puts the file; empty when written directly
    std::string temporary_;
    bool committed_ = false;
    std::string failure_;
};

}  // namespace zilvar
