# The embedded impulse responses (resources/ir, designed by tools/irgen) as the resource table in
# namespace BinaryData. The order of this list is the order of namedResourceList.
set(TUNDREL_IR_NAMES
    ir_lowcln1 ir_lowcln2
    ir_lofx57_clean ir_lofx421_clean ir_lofxtwt_clean
    ir_lofx57_fuzz ir_lofx421_fuzz ir_lofxtwt_fuzz
    ir_roomnear ir_roomfar
    ir_hioct ir_hih
    ir_hioct57p_l ir_hioct57p_r ir_hioct421p ir_hioct421p_l ir_hioct421p_r
    ir_room414p_l ir_room414p_r ir_roommk12_l ir_roommk12_r
    ir_dt_fat_t50g50_57 ir_dt_fat_t50g50_at ir_dt_fat_t50g50_ox
    ir_dt_fat_t0g50_57 ir_dt_fat_t0g50_at ir_dt_fat_t0g50_ox
    ir_dt_fat_t100g50_57 ir_dt_fat_t100g50_at ir_dt_fat_t100g50_ox
    ir_dt_ter_t50g50_57 ir_dt_ter_t50g50_at ir_dt_ter_t50g50_ox
    ir_dt_ter_t0g50_57 ir_dt_ter_t0g50_at ir_dt_ter_t0g50_ox
    ir_dt_ter_t50g25_57 ir_dt_ter_t50g25_at ir_dt_ter_t50g25_ox)

list(TRANSFORM TUNDREL_IR_NAMES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/resources/ir/ OUTPUT_VARIABLE TUNDREL_IR_FILES)
list(TRANSFORM TUNDREL_IR_FILES APPEND .wav)

juce_add_binary_data(TundrelImpulseResponses
    NAMESPACE BinaryData
    HEADER_NAME BinaryData.h
    SOURCES ${TUNDREL_IR_FILES})

# Linked into the plug-in's shared object, so it must be position independent.
set_target_properties(TundrelImpulseResponses PROPERTIES POSITION_INDEPENDENT_CODE ON)
# The framework generates this code; its warnings are not ours to mend.
target_compile_options(TundrelImpulseResponses PRIVATE -w)

# The binary-data rule depends only on the file list; re-run CMake when a response changes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TUNDREL_IR_FILES})

target_link_libraries(Tundrel PUBLIC TundrelImpulseResponses)
