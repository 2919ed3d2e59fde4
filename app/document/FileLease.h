#pragma once
// A write lease on an open file: granted only while no other open of the file exists, and while
// held every other open of it waits until it is released, so the holder can compare and replace
// the file with nobody writing it.

namespace tarlo {

class FileLease {
  public:
    FileLease() = default;
    // Tries to lease the file behind fd (the caller keeps fd open while the lease lives).
    static FileLease take(int fd);
    ~FileLease();
    FileLease(FileLease&& o) noexcept;
    FileLease& operator=(FileLease&&) = delete;
    bool held() const { return fd_ >= 0; }
    // Another open of the file exists: no lease now.
    bool busy() const { return busy_; }
    // Someone is opening the file to write it and waits for the lease to go. One opening it only
    // to read waits too, but cannot change what the holder compared.
    bool broken() const;
    // Lets those waiting on it go on at once.
    void release();

  private:
    int fd_ = -1;
    bool busy_ = false;
};

} // namespace tarlo
