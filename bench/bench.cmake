# Benchmarks, built only with -DVELMORA_BENCH=ON: bench/run and bench/soak
# build them in their own Release folder and run them; ctest and CI never do.
add_library(velmora_bench_timing STATIC ${CMAKE_SOURCE_DIR}/bench/timing.cpp)
target_include_directories(velmora_bench_timing PUBLIC ${CMAKE_SOURCE_DIR})

# The bare reference: Xlib, GLX and libjpeg-turbo only, no code of the program.
add_executable(velmora_reference ${CMAKE_SOURCE_DIR}/bench/reference.cpp)
target_link_libraries(velmora_reference PRIVATE velmora_bench_timing X11::X11 OpenGL::GL OpenGL::GLX
  ${GLU_LIB} JPEG::JPEG)
target_compile_definitions(velmora_reference PRIVATE VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# Starts a program and watches the screen from outside it.
add_executable(velmora_bench_launch ${CMAKE_SOURCE_DIR}/bench/launch.cpp)
target_link_libraries(velmora_bench_launch PRIVATE velmora_bench_timing X11::X11)

# The program as "/S" starts it, measured from inside. The calls that bound
# the start-up phases are wrapped at link time, so the product needs no
# timing code of its own.
add_executable(velmora_bench ${CMAKE_SOURCE_DIR}/bench/program.cpp ${CMAKE_SOURCE_DIR}/bench/program_marks.cpp)
target_link_libraries(velmora_bench PRIVATE velmora_host velmora_bench_timing)
foreach(sym XOpenDisplay glXMakeCurrent jpeg_start_decompress jpeg_finish_decompress
            glTexImage2D glViewport glXSwapBuffers)
  target_link_options(velmora_bench PRIVATE "-Wl,--wrap=${sym}")
endforeach()

# The bare card ("/P") and dialog ("/C"): Xlib, Xft and libjpeg-turbo only.
add_executable(velmora_bare ${CMAKE_SOURCE_DIR}/bench/bare.cpp)
target_link_libraries(velmora_bare PRIVATE X11::X11 PkgConfig::XFT JPEG::JPEG)
target_compile_definitions(velmora_bare PRIVATE VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
