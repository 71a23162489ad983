// The pictures, carried inside the program. Each file lies between a
// _start and an _end symbol; assets.cpp wraps them as platform::Picture.
// The files are looked up on the assembler's include path (assets/).

    .section .rodata.velmora_assets, "a"

.macro embed name, file
    .global velmora_\name\()_start
    .global velmora_\name\()_end
    .hidden velmora_\name\()_start
    .hidden velmora_\name\()_end
    .balign 16
velmora_\name\()_start:
    .incbin "\file"
velmora_\name\()_end:
.endm

    embed panorama_2048, "panorama_2048.jpg"
    embed panorama_1024, "panorama_1024.jpg"
    embed banner_medium, "banner_medium.jpg"
    embed banner_low, "banner_low.jpg"
    embed help, "help.jpg"
    embed icon, "icon.ico"

    .section .note.GNU-stack, "", @progbits
