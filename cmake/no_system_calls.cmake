# Fails when a library of the layers that never touch the operating system
# (base, formats) calls into it: opening, reading or writing files, loading
# libraries, the environment, processes, sockets, clocks.
#   cmake -DNM=nm -DLIBRARIES="a.a;b.a" -P no_system_calls.cmake
cmake_minimum_required(VERSION 3.22)
set(system_calls
    open open64 openat openat64 creat read pread pread64 readv write pwrite pwrite64 writev close
    stat stat64 lstat lstat64 fstat fstat64 fstatat fstatat64 statx access faccessat
    fopen fopen64 fdopen freopen fread fwrite fclose opendir readdir readdir64 closedir
    mkdir mkdirat rmdir unlink unlinkat rename renameat renameat2 link linkat symlink readlink readlinkat
    chmod fchmod chown fchown truncate ftruncate mmap mmap64 munmap mprotect
    dlopen dlsym dlclose dlerror getenv secure_getenv setenv unsetenv putenv
    fork vfork execve execv execvp execvpe posix_spawn posix_spawnp waitpid wait4 kill raise
    socket connect bind listen accept accept4 send recv sendmsg recvmsg pipe pipe2 dup dup2 dup3
    ioctl fcntl syscall time clock_gettime gettimeofday getpid getuid geteuid)
set(found)
foreach(library ${LIBRARIES})
  execute_process(COMMAND ${NM} -u ${library} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "U [A-Za-z_0-9]+" undefined "${symbols}")
  foreach(entry ${undefined})
    string(SUBSTRING "${entry}" 2 -1 name)
    if(name IN_LIST system_calls)
      get_filename_component(file ${library} NAME)
      list(APPEND found "${file}: ${name}")
    endif()
  endforeach()
endforeach()
if(found)
  list(REMOVE_DUPLICATES found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "calls into the operating system below platform:\n  ${text}")
endif()
