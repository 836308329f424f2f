/* The FreeType modules of the browser build (scripts/web.sh passes this list as
   FT_CONFIG_MODULES_H): the game draws only TrueType fonts, so the other font
   formats' drivers and their hinters are left out. The TrueType driver is the
   first one FreeType tries either way, so text comes out the same. */
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, psnames_module_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
FT_USE_MODULE( FT_Renderer_Class, ft_raster1_renderer_class )
