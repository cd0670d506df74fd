DELETE FROM varndownload WHERE id = :id
